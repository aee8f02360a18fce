// Drives the message handler with the messages the page bridge sends: the launcher's own context
// (grants, scopes) and command handler, a capability registry, and a fake application.
#include "framework/ipc/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "context/app/generated_context.h"
#include "framework/ipc/channel_store.h"
#include "src/host/invoke_handler.h"
#include "tests/ipc/origin_cases.h"
#include "tests/support/fake_app.h"

namespace {

using framework::json;
using framework::ipc::Bytes;
using framework::ipc::InvokeResponse;
using framework::ipc::PageMessage;

// Invoke key the dispatcher is built with; send uses it unless a test passes another.
constexpr char k_key[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Page on the app origin given to the OriginPolicy; k_remote_page stands for any other origin.
constexpr char k_app_page[] = "torvi://localhost/";
constexpr char k_remote_page[] = "https://example.com/";

// A capability that answers every command with its own name, counting the calls.
class EchoPlugin : public framework::runtime::Plugin {
 public:
  // calls points at a counter owned by the fixture, which must outlive the plugin.
  EchoPlugin(std::string name, std::vector<std::string> commands, int* calls)
      : name_(std::move(name)), commands_(std::move(commands)), calls_(calls) {}
  std::string_view name() const override { return name_; }
  // Returning false for a command outside its list lets the dispatcher answer "Command X not
  // found". Otherwise it resolves with the command name and the size of invoke.acl, e.g.
  // "exists:1".
  bool invoke(framework::runtime::AppHandle&, framework::ipc::Invoke& invoke) override {
    if (std::find(commands_.begin(), commands_.end(), invoke.command) == commands_.end()) return false;
    ++*calls_;
    invoke.responder->resolve(json(invoke.command + ":" + std::to_string(invoke.acl.size())));
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string> commands_;
  int* calls_;
};

// One callback result: ok separates a resolve from a reject.
struct Answer {
  bool ok;
  InvokeResponse value;
  // A string comes back bare and any other JSON is dumped; std::get throws if the value holds
  // bytes.
  std::string text() const { return std::get<json>(value).is_string() ? std::get<json>(value).get<std::string>() : std::get<json>(value).dump(); }
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : app_(context::build_generated_context()) {
    plugins_.add(std::make_unique<EchoPlugin>("fs", std::vector<std::string>{"exists"}, &fs_calls_));
    plugins_.add(std::make_unique<EchoPlugin>("updater", std::vector<std::string>{"check"}, &updater_calls_));
    plugins_.add(std::make_unique<EchoPlugin>("window", std::vector<std::string>{"close"}, &window_calls_));
    framework::ipc::OriginPolicy origins{*framework::context::Url::parse("torvi://localhost")};
    // dispatcher_ is optional so it can be built here, after plugins_ is filled. Declared after
    // app_ and plugins_, it is destroyed before them.
    dispatcher_.emplace(app_, plugins_, launcher::invoke_handler, k_key, origins);
  }

  // Sends one message with callback id 1 and error id 2 from a window labelled main. It returns an
  // answer only if the callback ran during handle, so nullopt means none was given then.
  std::optional<Answer> send(const std::string& cmd, framework::ipc::InvokeBody payload = json::object(),
                             const std::string& url = k_app_page, const std::string& key = k_key) {
    std::optional<Answer> answer;
    PageMessage message{cmd, 1, 2, key, std::move(payload), {}};
    dispatcher_->handle(std::move(message), {url, "main", "main"}, [&](bool ok, InvokeResponse value) {
      answer = Answer{ok, std::move(value)};
    });
    return answer;
  }

  torvi::testing::FakeApp app_;
  framework::ipc::PluginRegistry plugins_;
  std::optional<framework::ipc::Dispatcher> dispatcher_;
  int fs_calls_ = 0;
  int updater_calls_ = 0;
  int window_calls_ = 0;
};

TEST_F(DispatcherTest, WrongInvokeKeyGetsNoAnswerAndRunsNothing) {
  // A wrong or empty key gets no callback at all, not a refusal, and the plugin is never called.
  EXPECT_FALSE(send("plugin:fs|exists", json{{"path", "/x"}}, k_app_page, "wrong").has_value());
  EXPECT_FALSE(send("greet", json{{"name", "x"}}, k_app_page, "").has_value());
  EXPECT_EQ(fs_calls_, 0);
}

TEST_F(DispatcherTest, RefusalsCarryTheKeyAsSent) {
  struct Case {
    std::string cmd;
    std::string url;
    std::string text;
  };
  // Grant refusals read "not allowed by ACL". Plugin and command names match case-sensitively, and
  // a plugin name without a command is refused too.
  const std::vector<Case> cases = {
      {"hash_zip_file", k_remote_page, "Command hash_zip_file not allowed by ACL"},
      {"plugin:fs|exists", k_remote_page, "Command plugin:fs|exists not allowed by ACL"},
      {"plugin:process|restart", k_app_page, "Command plugin:process|restart not allowed by ACL"},
      {"plugin:window|minimize", k_app_page, "Command plugin:window|minimize not allowed by ACL"},
      {"plugin:window|start_dragging", k_app_page, "Command plugin:window|start_dragging not allowed by ACL"},
      {"plugin:os|platform", k_app_page, "Command plugin:os|platform not allowed by ACL"},
      {"plugin:fs", k_app_page, "Command plugin:fs not allowed by ACL"},
      {"plugin:FS|exists", k_app_page, "Command plugin:FS|exists not allowed by ACL"},
      {"plugin:fs|Exists", k_app_page, "Command plugin:fs|Exists not allowed by ACL"},
      // Granted, but the capability has no such command or is not registered here.
      {"plugin:fs|scope-app-index", k_app_page, "Command scope-app-index not found"},
      {"plugin:http|fetch", k_app_page, "plugin http not found"},
      // Host commands the handler does not have.
      {"Greet", k_app_page, "Command Greet not found"},
      {"unzip", k_app_page, "Command unzip not found"},
      {"hash_zip", k_app_page, "Command hash_zip not found"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.cmd, json::object(), c.url);
    ASSERT_TRUE(answer.has_value()) << c.cmd;
    EXPECT_FALSE(answer->ok) << c.cmd;
    EXPECT_EQ(answer->text(), c.text) << c.cmd;
  }
  // None of these reach the fs plugin: refused calls and unknown commands alike leave its counter
  // at zero.
  EXPECT_EQ(fs_calls_, 0);
}

TEST_F(DispatcherTest, GrantedCapabilityCommandsRunWithTheirGrants) {
  auto exists = send("plugin:fs|exists", json{{"path", "/x"}});
  ASSERT_TRUE(exists && exists->ok);
  // One grant applied to this call, so the echo reports 1.
  EXPECT_EQ(exists->text(), "exists:1");
  // Three identical grants admit one call, once.
  auto check = send("plugin:updater|check");
  ASSERT_TRUE(check && check->ok);
  // Three identical grants give an acl of size three, yet the plugin runs only once.
  EXPECT_EQ(check->text(), "check:3");
  EXPECT_EQ(updater_calls_, 1);
  // Every page of the app origin counts as local, not only its root.
  EXPECT_TRUE(send("plugin:window|close", json{{"label", "main"}}, "torvi://localhost/assets/x.js")->ok);
}

TEST_F(DispatcherTest, HostAndCapabilityCommandsAnswerOnlyTheAppOrigin) {
  int local_pages = 0;
  // origin_cases marks each URL local or not. Local pages must get both the greeting and the fs
  // result; the others get the ACL refusal for both.
  for (const auto& c : torvi::testing::origin_cases()) {
    SCOPED_TRACE(c.url);
    auto greeting = send("greet", json{{"name", "Ada"}}, c.url);
    auto exists = send("plugin:fs|exists", json{{"path", "/x"}}, c.url);
    ASSERT_TRUE(greeting.has_value() && exists.has_value());
    EXPECT_EQ(greeting->ok, c.local) << greeting->text();
    EXPECT_EQ(exists->ok, c.local) << exists->text();
    if (c.local) {
      ++local_pages;
      EXPECT_TRUE(greeting->text().starts_with("Hello, Ada!")) << greeting->text();
    } else {
      EXPECT_EQ(greeting->text(), "Command greet not allowed by ACL");
      EXPECT_EQ(exists->text(), "Command plugin:fs|exists not allowed by ACL");
    }
  }
  // Each local case calls the fs plugin once and refused cases never reach it, so the counts must
  // agree.
  EXPECT_EQ(fs_calls_, local_pages);
}

TEST_F(DispatcherTest, ArgumentFailureTexts) {
  struct Case {
    std::string cmd;
    framework::ipc::InvokeBody payload;
    std::string text;
  };
  // Prefix of every unzip_file failure about zipPath. With both keys missing, zipPath is the one
  // reported.
  const std::string unzip = "invalid args `zipPath` for command `unzip_file`: ";
  // Each text names the argument and command, then the cause: a missing key, a bytes payload where
  // a value is needed, or the JSON type found against the one expected.
  const std::vector<Case> cases = {
      {"unzip_file", json{{"destPath", "/d"}}, unzip + "command unzip_file missing required key zipPath"},
      {"unzip_file", json::object(), unzip + "command unzip_file missing required key zipPath"},
      {"unzip_file", json{{"zipPath", "/z"}},
       "invalid args `destPath` for command `unzip_file`: command unzip_file missing required key destPath"},
      {"unzip_file", json::array(), unzip + "command unzip_file missing required key zipPath"},
      {"unzip_file", Bytes{1, 2, 3},
       unzip + "command unzip_file expected a value for key zipPath but the IPC call used a bytes payload"},
      {"hash_zip_file", json{{"zipPath", 5}},
       "invalid args `zipPath` for command `hash_zip_file`: invalid type: integer `5`, expected a string"},
      {"hash_zip_file", json{{"zipPath", 1.5}},
       "invalid args `zipPath` for command `hash_zip_file`: invalid type: floating point `1.5`, expected a string"},
      {"hash_zip_file", json{{"zipPath", true}},
       "invalid args `zipPath` for command `hash_zip_file`: invalid type: boolean `true`, expected a string"},
      {"delete_file", json{{"filePath", json::array({1})}},
       "invalid args `filePath` for command `delete_file`: invalid type: sequence, expected a string"},
      {"open_exe", json{{"exePath", json::object()}},
       "invalid args `exePath` for command `open_exe`: invalid type: map, expected a string"},
      {"greet", json{{"name", nullptr}},
       "invalid args `name` for command `greet`: invalid type: null, expected a borrowed string"},
      {"log_to_file", json{{"level", "info"}},
       "invalid args `message` for command `log_to_file`: command log_to_file missing required key message"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.cmd, c.payload);
    ASSERT_TRUE(answer.has_value()) << c.cmd;
    EXPECT_FALSE(answer->ok) << c.cmd;
    EXPECT_EQ(answer->text(), c.text) << c.cmd;
  }
}

TEST_F(DispatcherTest, HostCommandsAnswerFromTheAppOrigin) {
  // An unknown level and an extra key are accepted; the call succeeds and answers null.
  auto log = send("log_to_file", json{{"level", "nonsense"}, {"message", "x"}, {"foo", 1}});
  ASSERT_TRUE(log && log->ok);
  EXPECT_TRUE(std::get<json>(log->value).is_null());
  auto greeting = send("greet", json{{"name", "world"}});
  ASSERT_TRUE(greeting && greeting->ok);
  EXPECT_EQ(greeting->text().rfind("Hello, world!", 0), 0u);
  // A missing archive gives the open failure with the system message and errno.
  auto missing = send("hash_zip_file", json{{"zipPath", "/nonexistent/torvirush.zip"}});
  ASSERT_TRUE(missing && !missing->ok);
  EXPECT_EQ(missing->text(), "Error opening zip file: No such file or directory (os error 2)");
}

// Runs a shell command and returns its stdout, read 256 bytes at a time. If popen fails the result
// is empty. A non-zero pclose status marks the test failed, but the output is still returned.
std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) ADD_FAILURE() << "command failed: " << command;
  return output;
}

TEST_F(DispatcherTest, ArchiveCommandsAnswerTheirResults) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "dispatcher-archive.XXXXXX").string();
  // mkdtemp rewrites the XXXXXX inside the buffer, so pattern then holds the created folder's
  // path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "inside.txt") << "packed by zip\n";
  const std::string zip = (dir / "game.zip").string();
  // Zipping from inside the folder stores the entry as inside.txt with no leading path.
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && zip -q game.zip inside.txt").c_str()), 0);
  // sha256sum prints the 64-character hex digest first; hash_zip_file must answer exactly that
  // digest of the whole archive file.
  const std::string digest = command_output("sha256sum '" + zip + "'").substr(0, 64);

  auto hash = send("hash_zip_file", json{{"zipPath", zip}});
  ASSERT_TRUE(hash && hash->ok);
  ASSERT_TRUE(std::get<json>(hash->value).is_string());
  EXPECT_EQ(std::get<json>(hash->value).get<std::string>(), digest);

  // Extracts into destPath, which yields game/inside.txt with the packed content, and answers
  // null.
  auto unzip = send("unzip_file", json{{"zipPath", zip}, {"destPath", (dir / "game").string()}});
  ASSERT_TRUE(unzip.has_value());
  EXPECT_TRUE(unzip->ok) << unzip->text();
  EXPECT_TRUE(std::get<json>(unzip->value).is_null());
  std::ifstream extracted(dir / "game/inside.txt");
  std::stringstream content;
  content << extracted.rdbuf();
  EXPECT_EQ(content.str(), "packed by zip\n");

  // delete_file removes the archive itself and answers null.
  auto removed = send("delete_file", json{{"filePath", zip}});
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(removed->ok) << removed->text();
  EXPECT_TRUE(std::get<json>(removed->value).is_null());
  EXPECT_FALSE(fs::exists(zip));
  fs::remove_all(dir);
}

TEST_F(DispatcherTest, ChannelFetchBypassesTheGrants) {
  // Pushed with the second argument out of order; fetch returns them sorted by it, so Started (0)
  // comes before Progress (1).
  framework::ipc::ChannelStore::instance().push(77, 1, json{{"event", "Progress"}});
  framework::ipc::ChannelStore::instance().push(77, 0, json{{"event", "Started"}});
  // No grant names the __channel__ fetch, yet the dispatcher answers it.
  auto answer = send("plugin:__channel__|fetch", json{{"channelId", 77}});
  ASSERT_TRUE(answer && answer->ok);
  const json& messages = std::get<json>(answer->value);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["message"]["event"], "Started");
  EXPECT_EQ(messages[1]["message"]["event"], "Progress");
  // From another origin the channel is still reachable, but host commands are not.
  EXPECT_TRUE(send("plugin:__channel__|fetch", json{{"channelId", 77}}, k_remote_page)->ok);
}

}  // namespace
