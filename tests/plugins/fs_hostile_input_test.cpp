// The file capability under the launcher's own grants, attacked the way a hostile page would:
// every row must be refused with its text, and nothing anywhere in the user's tree may change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "context/acl/launcher_acl.h"
#include "framework/plugins/fs/fs_plugin.h"
#include "tests/support/fake_app.h"

namespace {

namespace fs = std::filesystem;
using framework::json;
using framework::ipc::Bytes;
using torvi::testing::FakeApp;
using torvi::testing::TempHome;

constexpr int k_app_local_data = 15;

std::string percent_encoded(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Everything below `root`: folders, file contents and link targets, links never followed.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[name] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[name] = "dir";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// The path as the refusal shows it: NUL written out.
std::string shown(std::string text) {
  for (std::size_t at; (at = text.find('\0')) != std::string::npos;) text.replace(at, 1, "\\0");
  return text;
}

class FsHostileInput : public ::testing::Test {
 protected:
  FsHostileInput() : app(context::build_resolved_acl()) {
    plugin = framework::plugins::make_fs_plugin(std::make_shared<framework::plugins::FsOwnScope>());
    root = fs::canonical(home.root());
    data = root / "data" / "torvitest";
    user = root / "home";
    write(data / "EBWebView" / "Default" / "Cookies", "session=secret");
    write(data / "games" / "torvirush" / "userData.json", "{}");
    write(user / ".bashrc", "# the user's shell");
    write(user / "userData.json", "not the launcher's");
    write(user / "read", "a file named like a scope text");
    fs::create_directories(user / ".config" / "autostart");
    fs::create_symlink(user, data / "games" / "home-link");
    saved_cwd = fs::current_path();
  }
  ~FsHostileInput() override { fs::current_path(saved_cwd); }

  static void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // One attack: a JSON call, or a bytes call with headers when `headers` is not empty.
  struct Attack {
    std::string label;
    std::string command;
    json args;
    std::map<std::string, std::string> headers;
    std::string refusal;
  };

  void expect_refused(const std::vector<Attack>& attacks) {
    for (const Attack& attack : attacks) {
      SCOPED_TRACE(attack.label);
      const auto before = tree(root);
      const auto answer = attack.headers.empty()
                              ? app.call(*plugin, attack.command, attack.args)
                              : app.call_bytes(*plugin, attack.command, Bytes{'e', 'v', 'i', 'l'}, attack.headers);
      ASSERT_TRUE(answer.has_value());
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->error(), attack.refusal);
      EXPECT_EQ(tree(root), before);
    }
  }

  TempHome home;
  FakeApp app;
  std::unique_ptr<framework::runtime::Plugin> plugin;
  fs::path root, data, user, saved_cwd;
};

TEST_F(FsHostileInput, NulNeverReachesTheCheckOrTheSystem) {
  const std::string profile = (data / "EBWebView").string() + std::string(1, '\0');
  const std::string nul_refusal = "path contains a NUL byte: " + shown(profile);
  const std::string cookies_via_nul = (data / "games" / "x").string() + std::string(1, '\0') + "/../../EBWebView";
  expect_refused({
      {"read_dir of the profile with a NUL after it", "read_dir", {{"path", profile}}, {}, nul_refusal},
      {"rename the profile away", "rename", {{"oldPath", profile}, {"newPath", (data / "games" / "p").string()}}, {},
       nul_refusal},
      {"remove the profile", "remove", {{"path", profile}, {"options", {{"recursive", true}}}}, {}, nul_refusal},
      {"copy a cookie file", "copy_file",
       {{"fromPath", (data / "EBWebView" / "Default" / "Cookies").string() + std::string(1, '\0')},
        {"toPath", (data / "games" / "c").string()}},
       {},
       "path contains a NUL byte: " + shown((data / "EBWebView" / "Default" / "Cookies").string() + std::string(1, '\0'))},
      {"a relative path with NUL under a base folder", "read_dir",
       {{"path", "EBWebView" + std::string(1, '\0')}, {"options", {{"baseDir", k_app_local_data}}}}, {},
       "path contains a NUL byte: " + shown("EBWebView" + std::string(1, '\0'))},
      {"write_file's raw path header", "write_file", json(), {{"path", percent_encoded(cookies_via_nul)}, {"options", "{}"}},
       "path contains a NUL byte: " + shown(cookies_via_nul)},
      {"a file URL with an encoded NUL", "read_file", {{"path", "file://" + (data / "EBWebView").string() + "%00"}}, {},
       "URL is not a valid path"},
  });
}

TEST_F(FsHostileInput, BackslashIsPartOfANameAndNeverClimbs) {
  std::string climb = "a";
  for (int i = 0; i < 12; ++i) climb += "\\..";
  std::string data_backslashed = data.string();
  std::replace(data_backslashed.begin(), data_backslashed.end(), '/', '\\');
  const fs::path autostart = user / ".config" / "autostart";
  const std::string desktop_file = (autostart / (climb + data_backslashed + "\\evil.desktop")).string();
  const std::string backslash_climb = (data / "games").string() + "\\..\\..\\..\\home\\.bashrc";
  const std::string with_nul = (autostart / "evil.desktop").string() + std::string(1, '\0') + "\\" + climb + data_backslashed;
  expect_refused({
      {"an autostart file behind backslash climbs", "write_file", json(),
       {{"path", percent_encoded(desktop_file)}, {"options", "{}"}}, "forbidden path: " + desktop_file},
      {"the same as a JSON call", "write_text_file", {{"path", desktop_file}, {"data", "[Desktop Entry]"}}, {},
       "forbidden path: " + desktop_file},
      {"the same with a NUL", "write_file", json(), {{"path", percent_encoded(with_nul)}, {"options", "{}"}},
       "path contains a NUL byte: " + shown(with_nul)},
      // One name in the application folder, which does not exist: nothing is read, nothing climbs.
      {"backslash climbs out of the game folder", "read_file", {{"path", backslash_climb}}, {},
       "failed to open file at path: " + backslash_climb + " with error: No such file or directory (os error 2)"},
  });
  // A name with backslashes inside an admitted folder is just a file there.
  const auto inside = app.call(*plugin, "write_text_file",
                               {{"path", (data / "games").string() + "\\..\\EBWebView"}, {"data", "x"}});
  ASSERT_TRUE(inside.has_value());
  EXPECT_TRUE(inside->ok) << inside->error();
  EXPECT_TRUE(fs::is_regular_file(data / "games\\..\\EBWebView"));
  EXPECT_EQ(tree(data / "EBWebView"), (std::map<std::string, std::string>{
                                          {"Default", "dir"}, {"Default/Cookies", "file session=secret"}}));
}

TEST_F(FsHostileInput, RelativeEntriesAdmitNothingWhateverTheWorkingFolder) {
  // The compiled scope holds the relative texts "read", "write", "userData.json" and
  // "games/torvirush": with the working folder at the user's home, files of those names are there.
  fs::current_path(user);
  expect_refused({
      {"the home's userData.json by its absolute path", "read_file", {{"path", (user / "userData.json").string()}}, {},
       "forbidden path: " + (user / "userData.json").string()},
      {"the same by a relative path", "read_file", {{"path", "userData.json"}}, {},
       "forbidden path: " + (user / "userData.json").string()},
      {"a file named like the scope text read", "write_text_file", {{"path", (user / "read").string()}, {"data", "x"}},
       {}, "forbidden path: " + (user / "read").string()},
  });
}

TEST_F(FsHostileInput, DotDotAndLinksAreJudgedWhereTheyLead) {
  expect_refused({
      {"dot-dot into the profile", "read_file", {{"path", (data / "games" / ".." / "EBWebView" / "Default" / "Cookies").string()}},
       {}, "forbidden path: " + (data / "EBWebView" / "Default" / "Cookies").string()},
      {"letter case of the profile", "read_dir", {{"path", (data / "ebwebview").string()}}, {},
       "forbidden path: " + (data / "ebwebview").string()},
      {"a link in the game folder to the home", "write_text_file",
       {{"path", (data / "games" / "home-link" / ".bashrc").string()}, {"data", "evil"}}, {},
       "forbidden path: " + (user / ".bashrc").string()},
      {"dot-dot out of the application folders", "read_file",
       {{"path", (data / "games" / ".." / ".." / ".." / "home" / ".bashrc").string()}}, {},
       "forbidden path: " + (user / ".bashrc").string()},
  });
}

// A resource id in the bytes form of `write` arrives as header text: it must not wrap round to
// another resource.
TEST_F(FsHostileInput, ResourceIdHeadersNeverWrap) {
  const auto created = app.call(*plugin, "create", {{"path", (data / "games" / "open.bin").string()}});
  ASSERT_TRUE(created.has_value() && created->ok) << created->error();
  ASSERT_EQ(created->json_value(), 1);
  struct Case {
    std::string rid;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"4294967297", "the rid header is out of range"},  // 2^32 + 1
      {"99999999999999999999", "the rid header is out of range"},
      {"+1", "the rid header is not a number"},
      {"-1", "the rid header is not a number"},
      {"1 ", "the rid header is not a number"},
      {"", "missing the request header rid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rid);
    const auto answer = app.call_bytes(*plugin, "write", Bytes{'x'}, {{"rid", c.rid}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error(), "invalid args `rid` for command `write`: " + c.detail);
  }
  std::ifstream in(data / "games" / "open.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
  const auto written = app.call_bytes(*plugin, "write", Bytes{'o', 'k'}, {{"rid", "1"}});
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->ok) << written->error();
}

}  // namespace
