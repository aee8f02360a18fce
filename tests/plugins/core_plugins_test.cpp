#include "framework/plugins/core_plugins.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/plugins/app/app_plugin.h"
#include "framework/plugins/path/path_plugin.h"
#include "framework/plugins/window/window_plugin.h"
#include "tests/support/fake_app.h"
#include "tests/support/node_runner.h"

namespace {

using framework::json;
using torvi::testing::FakeApp;
using torvi::testing::TempHome;

// Puts the named environment variables back as they were (set or not) when it goes.
class VariablesRestored {
 public:
  explicit VariablesRestored(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~VariablesRestored() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  VariablesRestored(const VariablesRestored&) = delete;
  VariablesRestored& operator=(const VariablesRestored&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::unique_ptr<framework::runtime::Plugin> core(std::string_view name) {
  for (auto& plugin : framework::plugins::make_core_plugins()) {
    if (plugin->name() == name) return std::move(plugin);
  }
  return nullptr;
}

TEST(CorePlugins, RegistersTheFrameworksOwnCapabilities) {
  std::vector<std::string> names;
  for (const auto& plugin : framework::plugins::make_core_plugins()) names.emplace_back(plugin->name());
  EXPECT_EQ(names, (std::vector<std::string>{"window", "path", "event", "app", "webview", "resources", "menu", "tray",
                                             "image"}));
}

// Node's POSIX path functions are the oracle for the text operations, and the system's dirname
// tool for dirname (node keeps a doubled separator there, POSIX does not).
TEST(PathPlugin, TextOperationsAgreeWithNode) {
  if (!torvi::testing::node_available()) GTEST_SKIP() << "node is not installed";
  FakeApp app;
  auto plugin = core("path");
  const std::vector<std::string> inputs = {
      "", "/", "//", "a", "a/", "/a/b/c", "/a/b/c/", "a//b", "./a/./b", "a/../b", "../../a", "/../a", "/a/b/..",
      "a/b/../../..", "dir/file.tar.gz", ".bashrc", "/x/.hidden.txt", "file.", "a/b/", "/a//b//",
  };
  json list = inputs;
  auto oracle = torvi::testing::run_node("const p = require('path').posix; const inputs = " + list.dump() + R"js(;
const dirname = (x) => require('child_process').execFileSync('dirname', ['--', x]).toString().replace(/\n$/, '');
console.log(JSON.stringify(inputs.map((x) => ({
  normalize: p.normalize(x), dirname: dirname(x), basename: p.basename(x), extname: p.extname(x).replace(/^\./, ''),
  isAbsolute: p.isAbsolute(x), join: p.join(x, 'k', '..', 'end'),
}))));)js");
  ASSERT_TRUE(oracle);
  json expected = json::parse(*oracle);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input \"" + inputs[i] + "\"");
    const json& want = expected[i];
    EXPECT_EQ(app.call(*plugin, "normalize", {{"path", inputs[i]}})->json_value(), want["normalize"]);
    EXPECT_EQ(app.call(*plugin, "dirname", {{"path", inputs[i]}})->json_value(), want["dirname"]);
    EXPECT_EQ(app.call(*plugin, "basename", {{"path", inputs[i]}})->json_value(), want["basename"]);
    EXPECT_EQ(app.call(*plugin, "extname", {{"path", inputs[i]}})->json_value(), want["extname"]);
    EXPECT_EQ(app.call(*plugin, "is_absolute", {{"path", inputs[i]}})->json_value(), want["isAbsolute"]);
    EXPECT_EQ(app.call(*plugin, "join", {{"paths", {inputs[i], "k", "..", "end"}}})->json_value(), want["join"]);
  }
}

TEST(PathPlugin, ResolveAndBaseDirectories) {
  TempHome home;
  FakeApp app;
  auto plugin = core("path");
  EXPECT_EQ(app.call(*plugin, "resolve_directory", {{"directory", 15}})->json_value(),
            (home.root() / "data" / "torvitest").string());
  EXPECT_EQ(app.call(*plugin, "resolve_directory", {{"directory", 15}, {"path", "games/../x"}})->json_value(),
            (home.root() / "data" / "torvitest" / "x").string());
  EXPECT_EQ(app.call(*plugin, "resolve_directory", {{"directory", 21}})->json_value(), (home.root() / "home").string());
  EXPECT_EQ(app.call(*plugin, "resolve_directory", {{"directory", 0}})->error(),
            "invalid args `directory` for command `resolve_directory`: invalid value: integer `0`, expected a base directory number");
  EXPECT_FALSE(app.call(*plugin, "resolve_directory", {{"directory", "15"}})->ok);

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(app.call(*plugin, "resolve", {{"paths", {"/a/b", "../c", "d/"}}})->json_value(), "/a/c/d");
  EXPECT_EQ(app.call(*plugin, "resolve", {{"paths", {"/ignored", "/root", "x"}}})->json_value(), "/root/x");
  EXPECT_EQ(app.call(*plugin, "resolve", {{"paths", {"rel"}}})->json_value(), std::string(cwd) + "/rel");
  EXPECT_EQ(app.call(*plugin, "basename", {{"path", "/a/archive.zip"}, {"ext", ".zip"}})->json_value(), "archive");
}

TEST(WindowPlugin, QueriesCloseAndMaximise) {
  FakeApp app;
  auto plugin = core("window");
  EXPECT_EQ(app.call(*plugin, "title", {{"label", "main"}})->json_value(), "Test Window");
  EXPECT_EQ(app.call(*plugin, "inner_size", json::object())->json_value(), (json{{"width", 1274.0}, {"height", 720.0}}));
  EXPECT_EQ(app.call(*plugin, "outer_position", json::object())->json_value(), (json{{"x", 10.0}, {"y", 20.0}}));
  EXPECT_EQ(app.call(*plugin, "is_decorated", json::object())->json_value(), false);
  EXPECT_EQ(app.call(*plugin, "theme", json::object())->json_value(), "dark");
  EXPECT_EQ(app.call(*plugin, "get_all_windows", json::object())->json_value(), json::array({"main"}));
  auto monitor = app.call(*plugin, "current_monitor", json::object())->json_value();
  EXPECT_EQ(monitor["name"], "FAKE-1");
  EXPECT_EQ(monitor["workArea"]["position"], (json{{"x", 0.0}, {"y", 40.0}}));
  EXPECT_TRUE(app.call(*plugin, "monitor_from_point", {{"x", -5}, {"y", 0}})->json_value().is_null());
  EXPECT_EQ(app.call(*plugin, "title", {{"label", "nope"}})->error(), "window not found");

  // A fixed-size window ignores the maximise toggle; a resizable one toggles.
  app.main_window().resizable = false;
  ASSERT_TRUE(app.call(*plugin, "internal_toggle_maximize", json::object())->ok);
  EXPECT_FALSE(app.main_window().maximized);
  app.main_window().resizable = true;
  ASSERT_TRUE(app.call(*plugin, "internal_toggle_maximize", json::object())->ok);
  EXPECT_TRUE(app.main_window().maximized);

  EXPECT_FALSE(app.main_window().closed);
  ASSERT_TRUE(app.call(*plugin, "close", {{"label", "main"}})->ok);
  EXPECT_TRUE(app.main_window().closed);
  // Mutators that nothing grants are not provided.
  EXPECT_FALSE(app.call(*plugin, "minimize", json::object()).has_value());
}

TEST(SmallCapabilities, AppWebviewResourcesAndUnsupported) {
  FakeApp app;
  auto app_plugin = core("app");
  EXPECT_EQ(app.call(*app_plugin, "name", json::object())->json_value(), "torvitest");
  EXPECT_EQ(app.call(*app_plugin, "version", json::object())->json_value(), "2.3.4");
  EXPECT_EQ(app.call(*app_plugin, "framework_version", json::object())->json_value(),
            std::string(framework::plugins::k_framework_version));

  auto webview = core("webview");
  EXPECT_EQ(app.call(*webview, "get_all_webviews", json::object())->json_value(),
            json::array({{{"windowLabel", "main"}, {"label", "main"}}}));
  EXPECT_EQ(app.call(*webview, "webview_size", json::object())->json_value(), (json{{"width", 1274.0}, {"height", 720.0}}));
  EXPECT_TRUE(app.call(*webview, "internal_toggle_devtools", json::object())->ok);

  auto resources = core("resources");
  auto rid = app.resources().add(std::make_shared<int>(5));
  EXPECT_TRUE(app.call(*resources, "close", {{"rid", rid}})->ok);
  EXPECT_EQ(app.resources().get<int>(rid), nullptr);
  EXPECT_EQ(app.call(*resources, "close", {{"rid", rid}})->error(), "resource id " + std::to_string(rid) + " is invalid");

  for (const char* name : {"menu", "tray", "image"}) {
    auto plugin = core(name);
    EXPECT_EQ(app.call(*plugin, "new", json::object())->error(), std::string(name) + " is not supported on this platform");
  }
}

TEST(ProcessPlugin, ExitAndRestartAnswerFirst) {
  FakeApp app;
  auto plugin = framework::plugins::make_process_plugin();
  EXPECT_TRUE(app.call(*plugin, "exit", {{"code", 3}})->ok);
  EXPECT_TRUE(app.call(*plugin, "exit", json::object())->ok);
  EXPECT_EQ(app.exit_codes, (std::vector<int>{3, 0}));
  EXPECT_FALSE(app.call(*plugin, "exit", {{"code", "3"}})->ok);
  EXPECT_EQ(app.exit_codes.size(), 2u);
  EXPECT_TRUE(app.call(*plugin, "restart", json::object())->ok);
  EXPECT_EQ(app.restarts, 1);
}

TEST(OsPlugin, Commands) {
  FakeApp app;
  auto plugin = framework::plugins::make_os_plugin();
  EXPECT_EQ(app.call(*plugin, "platform", json::object())->json_value(), "linux");
  EXPECT_EQ(app.call(*plugin, "os_type", json::object())->json_value(), "linux");
  EXPECT_EQ(app.call(*plugin, "family", json::object())->json_value(), "unix");
  EXPECT_EQ(app.call(*plugin, "arch", json::object())->json_value(), "x86_64");
  EXPECT_EQ(app.call(*plugin, "exe_extension", json::object())->json_value(), "");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(app.call(*plugin, "hostname", json::object())->json_value(), host);

  struct Case {
    const char* lc_all;
    const char* lang;
    json expected;
  };
  const Case cases[] = {{nullptr, "de_DE.UTF-8", "de-DE"}, {"pt_BR.UTF-8@x", "de_DE", "pt-BR"}, {nullptr, "C", nullptr},
                        {nullptr, nullptr, nullptr}};
  // The variables belong to the whole test process: later tests see them as they were.
  const VariablesRestored restored({"LC_ALL", "LC_MESSAGES", "LANG"});
  for (const auto& c : cases) {
    c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(app.call(*plugin, "locale", json::object())->json_value(), c.expected);
  }
}

}  // namespace
