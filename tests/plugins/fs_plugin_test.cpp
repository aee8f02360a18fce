/*
 * Tests the file plugin through a fake application whose grants copy the launcher's: one grant
 * list per command, plus an "fs" scope that admits the application data folder and refuses the web
 * view's folder inside it. Each test gets a temporary home and the application folder
 * home/data/torvitest. It also gets one FsOwnScope, which is shared with any dialog plugin the
 * test makes, so that dialog picks widen what the file plugin admits. Commands go through
 * FakeApp::call with JSON arguments, or through call_bytes with a raw body and headers. The tests
 * check the disk contents and the exact error texts. The last test swaps in the launcher's own
 * resolved grants.
 */
#include "framework/plugins/fs/fs_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "context/acl/launcher_acl.h"
#include "framework/plugins/dialog/dialog_plugin.h"
#include "tests/support/fake_app.h"

namespace {

namespace fs = std::filesystem;
using framework::json;
using framework::ipc::Bytes;
using torvi::testing::FakeApp;
using torvi::testing::grant;
using torvi::testing::TempHome;

// The baseDir number that the tests expect to resolve to home/data/torvitest;
// BaseDirectoryNumbersResolveThroughTheFolders checks that mapping against the disk.
constexpr int k_app_local_data = 15;

// The file grants and scopes the launcher uses: its application folder and everything below,
// the web view's data folder refused.
framework::acl::ResolvedAcl file_acl() {
  // Keys have the form "plugin:fs|<command>"; a command missing from allowed_commands has no grant
  // at all.
  framework::acl::ResolvedAcl acl;
  // Writing commands get two unscoped grant entries each, so the writes admitted in these tests
  // depend only on the global "fs" scope below.
  for (const char* command : {"write_file", "write_text_file", "mkdir", "remove", "rename", "copy_file", "create",
                              "write", "ftruncate", "truncate"}) {
    acl.allowed_commands["plugin:fs|" + std::string(command)] = {grant(), grant()};
  }
  // The reading commands carry the number 6, which matches the key of the command scope set just
  // below.
  for (const char* command :
       {"exists", "read_file", "read_dir", "read_text_file", "read_text_file_lines", "read_text_file_lines_next"}) {
    acl.allowed_commands["plugin:fs|" + std::string(command)] = {grant(6)};
  }
  acl.allowed_commands["plugin:fs|stat"] = {grant()};
  // The scope holds two lists, like the global one: the first lists values ("read", "write"), and
  // the second, refused list is empty.
  acl.command_scopes[6] = {{json("read"), json("write")}, {}};
  acl.global_scopes["fs"] = {
      {json{{"path", "$APPLOCALDATA"}}, json{{"path", "$APPLOCALDATA/**"}}},
      {json{{"path", "$APPLOCALDATA/EBWebView"}}, json{{"path", "$APPLOCALDATA/EBWebView/**"}}},
  };
  return acl;
}

std::string read_disk(const fs::path& path) {
  // Binary mode keeps bytes such as "\r\n" as they are; if the file cannot be opened, the buffer
  // yields nothing and the result is an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Percent-encodes the way JavaScript's encodeURIComponent does, because write_file reads its path
// header as URI encoded. Letters, digits and -_.!~*'() stay as they are; every other byte becomes
// %XX in uppercase hex. For example, "/a b" becomes "%2Fa%20b". A byte of 0xC3 gives hex[12] = 'C'
// and hex[3] = '3'.
std::string uri_component(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The loop variable is unsigned char, so std::isalnum never sees a negative value for bytes of
    // 0x80 and above.
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Members are built in declaration order: home first, then own_scope, app and plugin. app_dir is
// set in the body, after the temporary home exists. The path data/torvitest is the folder that
// baseDir 15 resolves to.
class FsPluginTest : public ::testing::Test {
 protected:
  FsPluginTest() : own_scope(std::make_shared<framework::plugins::FsOwnScope>()), app(file_acl()) {
    // The scope object stays held by the fixture, so a dialog plugin made later in a test can be
    // handed the same instance.
    plugin = framework::plugins::make_fs_plugin(own_scope);
    app_dir = home.root() / "data" / "torvitest";
    fs::create_directories(app_dir);
  }

  // write_file as the page sends it: the bytes as the body, path and options as headers.
  torvi::testing::Answer write(const std::string& path, std::string_view data, const std::string& options = "{}") {
    // The data travels as the request body. The path header is percent-encoded because the plugin
    // refuses one that is not, as WriteFileRequestErrors shows with "%zz". The options header is
    // raw JSON, and "{}" means the defaults: replace the whole content.
    return *app.call_bytes(*plugin, "write_file", bytes_of(data),
                           {{"path", uri_component(path)}, {"options", options}});
  }

  TempHome home;
  std::shared_ptr<framework::plugins::FsOwnScope> own_scope;
  FakeApp app;
  std::unique_ptr<framework::runtime::Plugin> plugin;
  fs::path app_dir;
};

TEST_F(FsPluginTest, WriteFileReplacesByDefaultAndAppendsWhenAsked) {
  const fs::path file = app_dir / "games" / "game.zip";
  // The folder is made through the plugin, with the same base folder number that the appending
  // writes use.
  ASSERT_TRUE(app.call(*plugin, "mkdir", {{"path", "games"}, {"options", {{"baseDir", k_app_local_data}, {"recursive", true}}}})->ok);

  // The page's download: an empty write to start, then chunks appended with the base folder set.
  EXPECT_TRUE(write(file.string(), "").ok);
  // The opening empty write leaves an empty file, so the two appends give exactly "chunk-1|"
  // followed by "chunk-2".
  EXPECT_TRUE(write(file.string(), "chunk-1|", R"({"baseDir":15,"append":true})").ok);
  EXPECT_TRUE(write(file.string(), "chunk-2", R"({"baseDir":15,"append":true})").ok);
  EXPECT_EQ(read_disk(file), "chunk-1|chunk-2");

  // No options (and a relative path with the base folder) replace the whole content.
  EXPECT_TRUE(write("games/game.zip", "new", R"({"baseDir":15})").ok);
  EXPECT_EQ(read_disk(file), "new");
  // With no options header at all, the defaults still apply and the file is replaced, just as with
  // "{}".
  auto no_header = app.call_bytes(*plugin, "write_file", bytes_of("plain"), {{"path", uri_component(file.string())}});
  EXPECT_TRUE(no_header->ok) << no_header->error();
  EXPECT_EQ(read_disk(file), "plain");
}

TEST_F(FsPluginTest, WriteFileOpenOptions) {
  const fs::path file = app_dir / "options.txt";
  // The ten-digit content makes each overwrite offset visible in the results below.
  ASSERT_TRUE(write(file.string(), "0123456789").ok);

  // truncate false overwrites in place and keeps the rest.
  EXPECT_TRUE(write(file.string(), "ab", R"({"truncate":false})").ok);
  // The two bytes land at offset 0 and nothing is cut, so "0123456789" becomes "ab23456789".
  EXPECT_EQ(read_disk(file), "ab23456789");

  // createNew refuses an existing file and leaves it alone.
  auto exists = write(file.string(), "x", R"({"createNew":true})");
  EXPECT_FALSE(exists.ok);
  // The text carries the operating system's message and error number, in the form "(os error N)".
  EXPECT_NE(exists.error().find("File exists (os error 17)"), std::string::npos) << exists.error();
  EXPECT_EQ(read_disk(file), "ab23456789");

  // create false refuses a missing file instead of making it.
  auto missing = write((app_dir / "missing.txt").string(), "x", R"({"create":false})");
  // The error text names the full path and the OS reason, and the file must still be missing
  // afterwards.
  EXPECT_EQ(missing.error(), "failed to open file at path: " + (app_dir / "missing.txt").string() +
                                 " with error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(app_dir / "missing.txt"));

  // Contradictory or unreadable options fail without touching the file.
  EXPECT_FALSE(write(file.string(), "x", R"({"append":true,"truncate":true})").ok);
  // Each of the three refusals leaves the content "ab23456789", so the options are validated
  // before the file is opened.
  auto bad_json = write(file.string(), "x", "{not json");
  EXPECT_EQ(bad_json.error(), "invalid args `options` for command `write_file`: the options header is not JSON");
  auto bad_flag = write(file.string(), "x", R"({"append":"yes"})");
  EXPECT_EQ(bad_flag.error(), "invalid args `append` for command `write_file`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(read_disk(file), "ab23456789");
}

TEST_F(FsPluginTest, WriteFileRequestErrors) {
  // call_bytes with an empty header map: the path header is required even though a body is
  // present.
  auto no_path = app.call_bytes(*plugin, "write_file", bytes_of("x"), {});
  EXPECT_EQ(no_path->error(), "invalid args `path` for command `write_file`: missing the request header path");
  auto bad_escape = app.call_bytes(*plugin, "write_file", bytes_of("x"), {{"path", "%zz"}});
  EXPECT_EQ(bad_escape->error(), "invalid args `path` for command `write_file`: the path header is not URI encoded");

  // The JSON form with a byte list writes the same file.
  auto as_json = app.call(*plugin, "write_text_file",
                          {{"path", (app_dir / "j.txt").string()}, {"data", json::array({104, 105})}});
  EXPECT_TRUE(as_json->ok) << as_json->error();
  EXPECT_EQ(read_disk(app_dir / "j.txt"), "hi");
  // 300 does not fit in a byte, so the list is refused, and k.txt is not created: the check comes
  // before any file is opened.
  auto bad_byte = app.call(*plugin, "write_file", {{"path", (app_dir / "k.txt").string()}, {"data", json::array({300})}});
  EXPECT_FALSE(bad_byte->ok);
  EXPECT_FALSE(fs::exists(app_dir / "k.txt"));
}

TEST_F(FsPluginTest, ReadFileAnswersRawBytes) {
  // The explicit length keeps the leading NUL byte, where the const char* constructor alone would
  // stop at it.
  const std::string content("\x00\x01\xff binary\n", 10);
  {
    std::ofstream out(app_dir / "data.bin", std::ios::binary);
    out << content;
  }
  auto answer = app.call(*plugin, "read_file", {{"path", (app_dir / "data.bin").string()}});
  ASSERT_TRUE(answer->ok) << answer->error();
  ASSERT_TRUE(answer->is_bytes());
  EXPECT_EQ(std::string(answer->bytes().begin(), answer->bytes().end()), content);

  // The text read also answers as raw bytes, with the same count. The content is not UTF-8, and
  // the equal size shows it is passed on unconverted.
  auto text = app.call(*plugin, "read_text_file", {{"path", "data.bin"}, {"options", {{"baseDir", k_app_local_data}}}});
  ASSERT_TRUE(text->is_bytes());
  EXPECT_EQ(text->bytes().size(), content.size());

  auto missing = app.call(*plugin, "read_file", {{"path", (app_dir / "nope").string()}});
  EXPECT_EQ(missing->error(), "failed to open file at path: " + (app_dir / "nope").string() +
                                  " with error: No such file or directory (os error 2)");
  // A folder gets past the open step and fails at the read step, so its text starts "failed to
  // read" rather than "failed to open".
  auto folder = app.call(*plugin, "read_file", {{"path", app_dir.string()}});
  EXPECT_EQ(folder->error(), "failed to read file at path: " + app_dir.string() +
                                 " with error: Is a directory (os error 21)");
}

TEST_F(FsPluginTest, MkdirAndExists) {
  // Wraps exists so that each check compares the JSON boolean directly.
  auto exists = [&](const json& args) { return app.call(*plugin, "exists", args)->json_value(); };
  // The path is relative and resolves under app_dir through baseDir 15. recursive lets it create
  // all three levels at once.
  json games = {{"path", "games/torvi/Build"}, {"options", {{"baseDir", k_app_local_data}, {"recursive", true}}}};
  EXPECT_EQ(exists({{"path", (app_dir / "games").string()}}), false);
  EXPECT_TRUE(app.call(*plugin, "mkdir", games)->ok);
  EXPECT_TRUE(fs::is_directory(app_dir / "games" / "torvi" / "Build"));
  // Creating an existing folder recursively is no failure; without recursive it is.
  EXPECT_TRUE(app.call(*plugin, "mkdir", games)->ok);
  auto again = app.call(*plugin, "mkdir", {{"path", (app_dir / "games").string()}});
  EXPECT_EQ(again->error(), "failed to create directory at path: " + (app_dir / "games").string() +
                                " with error: File exists (os error 17)");
  // Without recursive a missing parent fails.
  auto deep = app.call(*plugin, "mkdir", {{"path", (app_dir / "a" / "b").string()}});
  EXPECT_FALSE(deep->ok);
  EXPECT_FALSE(fs::exists(app_dir / "a"));

  EXPECT_EQ(exists({{"path", (app_dir / "games" / "torvi" / "Build").string()}}), true);
  EXPECT_EQ(exists({{"path", "games/torvi"}, {"options", {{"baseDir", k_app_local_data}}}}), true);
  // The application folder itself is admitted, not only what is below it.
  EXPECT_EQ(exists({{"path", app_dir.string()}}), true);
  EXPECT_EQ(exists({{"path", "file://" + (app_dir / "games").string()}}), true);
}

TEST_F(FsPluginTest, ForbiddenPathsAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    const char* name;
    fs::path path;
    // The path the refusal must name, after dot segments are folded. For example,
    // torvitest/games/../../escape.txt resolves to home/data/escape.txt.
    std::string tested;  // the path the refusal names: where the file would have landed
  };
  const fs::path outside = home.root() / "home" / "Desktop" / "x.txt";
  const Case cases[] = {
      {"outside the application folders", outside, outside.string()},
      {"the web view's data folder", app_dir / "EBWebView", (app_dir / "EBWebView").string()},
      {"below the web view's data folder", app_dir / "EBWebView" / "Default" / "Cookies",
       (app_dir / "EBWebView" / "Default" / "Cookies").string()},
      {"a climb out with ..", app_dir / "games" / ".." / ".." / "escape.txt", (home.root() / "data" / "escape.txt").string()},
  };
  // The web view folders are made to exist, so the refusals are tested against real folders and
  // not only against missing ones.
  fs::create_directories(app_dir / "EBWebView" / "Default");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test records whether the path existed before, so the check afterwards holds whether the
    // target is a real folder or an absent file.
    const bool existed = fs::exists(c.tested);
    auto written = write(c.path.string(), "secret");
    EXPECT_EQ(written.error(), "forbidden path: " + c.tested);
    EXPECT_EQ(fs::exists(c.tested), existed);
    auto read = app.call(*plugin, "read_file", {{"path", c.path.string()}});
    EXPECT_EQ(read->error(), "forbidden path: " + c.tested);
    // Even a recursive mkdir is refused before it makes any parent on the way.
    auto made = app.call(*plugin, "mkdir", {{"path", c.path.string()}, {"options", {{"recursive", true}}}});
    EXPECT_EQ(made->error(), "forbidden path: " + c.tested);
    EXPECT_EQ(fs::exists(c.tested), existed);
  }
  // The game folder beside the web view's folder stays admitted.
  EXPECT_TRUE(write((app_dir / "games.txt").string(), "ok").ok);
  // A URL with a scheme other than file is refused before any scope check.
  auto url = app.call(*plugin, "exists", {{"path", "https://example.com/x"}});
  EXPECT_EQ(url->error(), "URL is not a valid path");
}

TEST_F(FsPluginTest, BaseDirectoryNumbersResolveThroughTheFolders) {
  // AppLocalData is $XDG_DATA_HOME/<identifier>.
  EXPECT_TRUE(write("userData.json", R"({"username":"a"})", R"({"baseDir":15})").ok);
  EXPECT_EQ(read_disk(home.root() / "data" / "torvitest" / "userData.json"), R"({"username":"a"})");
  // AppConfig (13) is another folder, outside this test's scope.
  auto config = write("x.txt", "x", R"({"baseDir":13})");
  EXPECT_EQ(config.error(), "forbidden path: " + (home.root() / "config" / "torvitest" / "x.txt").string());
  // A number with no base folder is an argument error, not a scope refusal.
  auto unknown = write("x.txt", "x", R"({"baseDir":99})");
  EXPECT_EQ(unknown.error(),
            "invalid args `baseDir` for command `write_file`: invalid value: integer `99`, expected a base directory number");
}

TEST_F(FsPluginTest, DialogPicksExtendTheScope) {
  // The dialog plugin shares own_scope with the file plugin, so its picks affect the file plugin's
  // checks.
  auto dialog = framework::plugins::make_dialog_plugin(own_scope);
  const fs::path outside = home.root() / "home" / "Documents";
  fs::create_directories(outside / "saves" / "deep");
  std::ofstream(outside / "picked.txt") << "picked";
  std::ofstream(outside / "other.txt") << "other";
  std::ofstream(outside / "saves" / "deep" / "slot.sav") << "slot";

  auto read = [&](const fs::path& path) { return app.call(*plugin, "read_file", {{"path", path.string()}}); };
  EXPECT_EQ(read(outside / "picked.txt")->error(), "forbidden path: " + (outside / "picked.txt").string());

  // A picked file admits that file only.
  app.fake_dialogs().picks = std::vector<fs::path>{outside / "picked.txt"};
  auto picked = app.call(*dialog, "open", {{"options", json::object()}});
  EXPECT_EQ(picked->json_value(), (outside / "picked.txt").string());
  EXPECT_TRUE(read(outside / "picked.txt")->ok);
  EXPECT_FALSE(read(outside / "other.txt")->ok);

  // A picked folder admits everything below it.
  app.fake_dialogs().picks = std::vector<fs::path>{outside / "saves"};
  ASSERT_TRUE(app.call(*dialog, "open", {{"options", {{"directory", true}}}})->ok);
  EXPECT_TRUE(read(outside / "saves" / "deep" / "slot.sav")->ok);
  EXPECT_FALSE(read(outside / "other.txt")->ok);

  // Picked names are names, not patterns: brackets and stars in them match only themselves.
  std::ofstream(outside / "a[bc].txt") << "brackets";
  std::ofstream(outside / "ab.txt") << "ab";
  fs::create_directories(outside / "*");
  fs::create_directories(outside / "sibling");
  std::ofstream(outside / "*" / "in-star.txt") << "star";
  std::ofstream(outside / "sibling" / "in-sibling.txt") << "sibling";
  app.fake_dialogs().picks = std::vector<fs::path>{outside / "a[bc].txt"};
  ASSERT_TRUE(app.call(*dialog, "open", {{"options", json::object()}})->ok);
  EXPECT_EQ(read(outside / "a[bc].txt")->bytes(), bytes_of("brackets"));
  EXPECT_EQ(read(outside / "ab.txt")->error(), "forbidden path: " + (outside / "ab.txt").string());
  app.fake_dialogs().picks = std::vector<fs::path>{outside / "*"};
  ASSERT_TRUE(app.call(*dialog, "open", {{"options", {{"directory", true}}}})->ok);
  EXPECT_EQ(read(outside / "*" / "in-star.txt")->bytes(), bytes_of("star"));
  EXPECT_EQ(read(outside / "sibling" / "in-sibling.txt")->error(),
            "forbidden path: " + (outside / "sibling" / "in-sibling.txt").string());
  EXPECT_FALSE(read(outside / "other.txt")->ok);

  // A cancelled dialog admits nothing new.
  app.fake_dialogs().picks.reset();
  EXPECT_TRUE(app.call(*dialog, "save", {{"options", json::object()}})->json_value().is_null());
}

TEST_F(FsPluginTest, ManagingFiles) {
  ASSERT_TRUE(write((app_dir / "a.txt").string(), "alpha").ok);
  // The source and the target each take their own base folder number, here both 15, the
  // application folder.
  ASSERT_TRUE(app.call(*plugin, "copy_file", {{"fromPath", "a.txt"}, {"toPath", "b.txt"},
                                              {"options", {{"fromPathBaseDir", 15}, {"toPathBaseDir", 15}}}})->ok);
  EXPECT_EQ(read_disk(app_dir / "b.txt"), "alpha");
  ASSERT_TRUE(app.call(*plugin, "rename", {{"oldPath", (app_dir / "b.txt").string()}, {"newPath", (app_dir / "c.txt").string()}})->ok);
  EXPECT_FALSE(fs::exists(app_dir / "b.txt"));
  // len 2 cuts "alpha" to "al".
  ASSERT_TRUE(app.call(*plugin, "truncate", {{"path", (app_dir / "c.txt").string()}, {"len", 2}})->ok);
  EXPECT_EQ(read_disk(app_dir / "c.txt"), "al");

  // Renaming or copying out of the scope is refused and nothing moves.
  auto out = app.call(*plugin, "rename", {{"oldPath", (app_dir / "c.txt").string()}, {"newPath", (home.root() / "c.txt").string()}});
  EXPECT_EQ(out->error(), "forbidden path: " + (home.root() / "c.txt").string());
  EXPECT_TRUE(fs::exists(app_dir / "c.txt"));
  auto copied_out = app.call(*plugin, "copy_file", {{"fromPath", (app_dir / "c.txt").string()},
                                                    {"toPath", (home.root() / "home" / "c.txt").string()}});
  EXPECT_EQ(copied_out->error(), "forbidden path: " + (home.root() / "home" / "c.txt").string());
  EXPECT_FALSE(fs::exists(home.root() / "home" / "c.txt"));
  // A refused source is refused before the admitted target is touched.
  std::ofstream(home.root() / "home" / "secret.txt") << "secret";
  // The target c.txt is admitted but the source is not, and c.txt still reads "al" afterwards.
  auto copied_in = app.call(*plugin, "copy_file", {{"fromPath", (home.root() / "home" / "secret.txt").string()},
                                                   {"toPath", (app_dir / "c.txt").string()}});
  EXPECT_EQ(copied_in->error(), "forbidden path: " + (home.root() / "home" / "secret.txt").string());
  EXPECT_EQ(read_disk(app_dir / "c.txt"), "al");

  fs::create_directories(app_dir / "dir" / "sub");
  // Only direct entries are listed, so "sub" inside "dir" is absent. The comparison is of whole
  // arrays, so it also requires this order of entries.
  auto listing = app.call(*plugin, "read_dir", {{"path", app_dir.string()}});
  ASSERT_TRUE(listing->ok);
  json expected = json::array();
  expected.push_back({{"name", "a.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}});
  expected.push_back({{"name", "c.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}});
  expected.push_back({{"name", "dir"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}});
  EXPECT_EQ(listing->json_value(), expected);

  // A folder with content goes only when asked recursively.
  EXPECT_FALSE(app.call(*plugin, "remove", {{"path", (app_dir / "dir").string()}})->ok);
  EXPECT_TRUE(fs::exists(app_dir / "dir" / "sub"));
  EXPECT_TRUE(app.call(*plugin, "remove", {{"path", (app_dir / "dir").string()}, {"options", {{"recursive", true}}}})->ok);
  EXPECT_FALSE(fs::exists(app_dir / "dir"));
}

// Removing or renaming a link acts on the link, so that removing a shortcut never takes the
// folder it leads to along; the scope judges where the link itself lies.
TEST_F(FsPluginTest, RemoveAndRenameActOnALinkItself) {
  const fs::path game = app_dir / "games" / "torvirush";
  fs::create_directories(game);
  std::ofstream(game / "game.zip") << "game";
  fs::create_symlink(game, app_dir / "shortcut");
  fs::create_symlink(game, app_dir / "other-shortcut");
  fs::create_symlink(game, home.root() / "home" / "game-link");

  ASSERT_TRUE(app.call(*plugin, "remove", {{"path", (app_dir / "shortcut").string()}, {"options", {{"recursive", true}}}})->ok);
  // symlink_status does not follow the link, so this checks that the link itself is gone.
  // fs::exists on the path alone would follow it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(app_dir / "shortcut")));
  EXPECT_EQ(read_disk(game / "game.zip"), "game");

  ASSERT_TRUE(app.call(*plugin, "rename", {{"oldPath", (app_dir / "other-shortcut").string()},
                                           {"newPath", (app_dir / "renamed").string()}})->ok);
  EXPECT_TRUE(fs::is_symlink(app_dir / "renamed"));
  EXPECT_TRUE(fs::is_directory(game));

  // The link outside the application folder is no file of the launcher, wherever it leads.
  const fs::path outside_link = home.root() / "home" / "game-link";
  auto refused = app.call(*plugin, "remove", {{"path", outside_link.string()}});
  EXPECT_EQ(refused->error(), "forbidden path: " + outside_link.string());
  EXPECT_TRUE(fs::is_symlink(outside_link));
  // Through the link, the folder's content is still reachable as usual.
  auto through = app.call(*plugin, "read_file", {{"path", (outside_link / "game.zip").string()}});
  EXPECT_TRUE(through->ok) << through->error();
}

TEST_F(FsPluginTest, FileHandlesAndLineReader) {
  // create answers a numeric resource id for the open file; write and ftruncate take it as "rid".
  auto rid = app.call(*plugin, "create", {{"path", (app_dir / "h.txt").string()}});
  ASSERT_TRUE(rid->ok) << rid->error();
  auto id = rid->json_value().get<std::uint32_t>();
  // In the bytes form, rid travels as a header string. "one\r\ntwo\n\nlast" is 3+2+3+1+1+4 = 14
  // bytes, and the answer is that count.
  auto written = app.call_bytes(*plugin, "write", bytes_of("one\r\ntwo\n\nlast"), {{"rid", std::to_string(id)}});
  EXPECT_EQ(written->json_value(), 14);
  // In the JSON form, rid is a number and data is a byte list; 33 appends "!".
  EXPECT_TRUE(app.call(*plugin, "write", {{"rid", id}, {"data", json::array({33})}})->ok);
  EXPECT_EQ(read_disk(app_dir / "h.txt"), "one\r\ntwo\n\nlast!");

  auto lines_rid = app.call(*plugin, "read_text_file_lines", {{"path", (app_dir / "h.txt").string()}});
  ASSERT_TRUE(lines_rid->ok);
  std::vector<std::string> lines;
  // Each call answers one line as bytes, and a non-bytes answer marks the end. The reader splits
  // on "\r\n" and on "\n", keeps the empty line, and returns the last line, which has no newline,
  // too.
  while (true) {
    auto next = app.call(*plugin, "read_text_file_lines_next", {{"rid", lines_rid->json_value()}});
    ASSERT_TRUE(next->ok) << next->error();
    if (!next->is_bytes()) break;
    lines.emplace_back(next->bytes().begin(), next->bytes().end());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last!"}));
  // The finished reader is gone; a handle is not usable as a reader (nor the other way round).
  EXPECT_FALSE(app.call(*plugin, "read_text_file_lines_next", {{"rid", lines_rid->json_value()}})->ok);
  EXPECT_FALSE(app.call(*plugin, "read_text_file_lines_next", {{"rid", id}})->ok);

  // Truncation through the handle reaches the disk: "one\r\ntwo..." becomes "one".
  ASSERT_TRUE(app.call(*plugin, "ftruncate", {{"rid", id}, {"len", 3}})->ok);
  EXPECT_EQ(read_disk(app_dir / "h.txt"), "one");
  // After the id is closed in the fake app's resource table, the plugin refuses it with the
  // "resource id ... is invalid" text.
  ASSERT_TRUE(app.resources().close(id));
  EXPECT_EQ(app.call(*plugin, "write", {{"rid", id}, {"data", json::array({1})}})->error(),
            "resource id " + std::to_string(id) + " is invalid");
}

TEST_F(FsPluginTest, CommandsNothingGrantsAreNotProvided) {
  // The dispatcher answers these with "Command <name> not found".
  EXPECT_FALSE(app.call(*plugin, "stat", {{"path", app_dir.string()}}).has_value());
  EXPECT_FALSE(app.call(*plugin, "scope-app-index", json::object()).has_value());
}

// The file commands under the launcher's own grants: mkdir holds three entries, one with the
// command scope 5, and is admitted for the application folders only.
TEST(FsPluginLauncherGrants, MkdirIsAdmittedForTheApplicationFoldersOnly) {
  TempHome home;
  // Uses the launcher's own resolved grants instead of file_acl, with a fresh FsOwnScope.
  FakeApp app(context::build_resolved_acl());
  auto plugin = framework::plugins::make_fs_plugin(std::make_shared<framework::plugins::FsOwnScope>());
  const fs::path data = home.root() / "data" / "torvitest";
  const fs::path user_home = home.root() / "home";

  std::vector<std::optional<std::uint64_t>> scope_ids;
  // make_invoke only builds the invocation, exposing the grant entries that matched mkdir; nothing
  // is created.
  for (const auto* entry : app.make_invoke(*plugin, "mkdir", json::object()).acl) scope_ids.push_back(entry->scope_id);
  // std::optional orders nullopt before any value, so the sorted list compares as {nullopt,
  // nullopt, 5}.
  std::sort(scope_ids.begin(), scope_ids.end());
  EXPECT_EQ(scope_ids, (std::vector<std::optional<std::uint64_t>>{std::nullopt, std::nullopt, 5}));

  auto mkdir = [&](const fs::path& path, bool recursive) {
    return *app.call(*plugin, "mkdir", {{"path", path.string()}, {"options", {{"recursive", recursive}}}});
  };
  EXPECT_TRUE(mkdir(data / "games" / "torvirush", true).ok);
  EXPECT_TRUE(fs::is_directory(data / "games" / "torvirush"));
  // The cache folder under the same identifier is admitted too, with parents made recursively.
  EXPECT_TRUE(mkdir(home.root() / "cache" / "torvitest" / "a" / "b", true).ok);
  EXPECT_TRUE(app.call(*plugin, "mkdir", {{"path", "games/other"}, {"options", {{"baseDir", k_app_local_data}}}})->ok);
  EXPECT_TRUE(fs::is_directory(data / "games" / "other"));
  // Refused are the user's home, the web view folder, and a sibling application's data folder.
  for (const fs::path& refused : {user_home / "x", data / "EBWebView" / "x", home.root() / "data" / "other-app"}) {
    EXPECT_EQ(mkdir(refused, true).error(), "forbidden path: " + refused.string());
    EXPECT_FALSE(fs::exists(refused));
  }

  // A link from the home folder into the game folder: ".." after it leaves the link's target, so
  // the folder is made where the check saw it, beside the game, and never in the home folder.
  fs::create_symlink(data / "games" / "torvirush", user_home / "game-link");
  // The link leads to data/torvitest/games/torvirush, and ".." from there is data/torvitest/games,
  // so "evil" is made as games/evil.
  EXPECT_TRUE(mkdir(user_home / "game-link" / ".." / "evil", true).ok);
  EXPECT_TRUE(mkdir(user_home / "game-link" / ".." / "deeper" / "still", true).ok);
  EXPECT_TRUE(mkdir(user_home / "game-link" / ".." / "single", false).ok);
  for (const char* name : {"evil", "deeper", "single"}) {
    EXPECT_FALSE(fs::exists(user_home / name)) << name;
    EXPECT_TRUE(fs::is_directory(data / "games" / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(data / "games" / "deeper" / "still"));
  // Climbing further out of the target is judged by where it lands.
  EXPECT_EQ(mkdir(user_home / "game-link" / ".." / ".." / ".." / "escape", true).error(),
            "forbidden path: " + (home.root() / "data" / "escape").string());
  EXPECT_FALSE(fs::exists(home.root() / "data" / "escape"));
}

}  // namespace
