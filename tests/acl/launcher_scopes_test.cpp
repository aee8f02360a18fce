// The launcher's compiled scopes, read through the command authority the way the capabilities
// read them, against folders made for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "context/acl/launcher_acl.h"
#include "context/build_settings.h"
#include "framework/acl/command_authority.h"
#include "framework/scope/fs_scope.h"
#include "framework/scope/http_scope.h"
#include "framework/scope/opener_scope.h"
#include "tests/scope/app_folders_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace settings = context::settings;
using framework::acl::CommandAuthority;
using framework::acl::Origin;
using framework::acl::ResolvedCommand;
using framework::scope::FsPatternSet;
using framework::scope::FsScopeEntry;
using framework::scope::HttpScopeEntry;
using framework::scope::OpenerScopeEntry;

// The fixture builds the authority from the launcher's own catalogue and ACL over the test
// folders. It also creates the game folder and a web-view data folder, so paths inside them exist
// on disk when they are checked.
class LauncherScopes : public torvi_test::AppFolders {
 protected:
  void SetUp() override {
    // The base SetUp comes first, because paths_ and app_local_data() come from it.
    AppFolders::SetUp();
    authority_ = framework::acl::build_command_authority(context::build_permission_catalogue(),
                                                         context::build_resolved_acl(), paths_);
    fs::create_directories(app_local_data() / "games" / "torvirush");
    fs::create_directories(app_local_data() / "EBWebView" / "Default");
  }

  std::vector<const ResolvedCommand*> grants(const std::string& key) {
    std::lock_guard lock(authority_->mutex());
    // Every lookup asks from window and web view "main" at a local origin, the only context the
    // launcher ACL grants. A key that is not admitted fails through EXPECT and yields no grants.
    auto admitted = authority_->resolve_access(key, "main", "main", Origin{true, "torvi://localhost/"});
    EXPECT_TRUE(admitted.has_value()) << key;
    return admitted.value_or(std::vector<const ResolvedCommand*>{});
  }

  // What the file capability does for one path of a command.
  std::expected<fs::path, std::string> fs_check(const std::string& command, const fs::path& path) {
    // Both reads finish before either error is returned, so a failing command scope is reported
    // ahead of a failing global one.
    auto scoped = authority_->command_scope<FsScopeEntry>(grants("plugin:fs|" + command));
    auto global = authority_->global_scope<FsScopeEntry>("fs");
    if (!scoped) return std::unexpected(scoped.error());
    if (!global) return std::unexpected(global.error());
    // The global entries come first in each merged list, followed by the command's own entries.
    std::vector<FsScopeEntry> allow = global->allow;
    allow.insert(allow.end(), scoped->allow.begin(), scoped->allow.end());
    std::vector<FsScopeEntry> deny = global->deny;
    deny.insert(deny.end(), scoped->deny.begin(), scoped->deny.end());
    // An empty FsPatternSet takes the first slot of both lists, so only the merged global and
    // command entries decide.
    const FsPatternSet allow_set(allow), deny_set(deny), own_scope;
    return framework::scope::check_fs_path(path, {&own_scope, &allow_set}, {&own_scope, &deny_set});
  }

  std::expected<void, std::string> fetch_check(const std::string& url) {
    // The command scope of "plugin:http|fetch" and the global "http" scope are passed to
    // check_http_url separately; its success value is dropped.
    auto scoped = authority_->command_scope<HttpScopeEntry>(grants("plugin:http|fetch"));
    auto global = authority_->global_scope<HttpScopeEntry>("http");
    if (!scoped) return std::unexpected(scoped.error());
    if (!global) return std::unexpected(global.error());
    auto checked = framework::scope::check_http_url(url, *scoped, *global);
    if (!checked) return std::unexpected(checked.error());
    return {};
  }

  // Generic over the check, so each opener command can supply its own call to check_open_url or
  // check_open_path.
  template <class Check>
  std::expected<void, std::string> opener_check(const std::string& command, Check check) {
    auto scoped = authority_->command_scope<OpenerScopeEntry>(grants("plugin:opener|" + command));
    auto global = authority_->global_scope<OpenerScopeEntry>("opener");
    if (!scoped) return std::unexpected(scoped.error());
    if (!global) return std::unexpected(global.error());
    return check(*scoped, *global);
  }

  struct PathCase {
    const char* command;
    fs::path path;
    // When set, this holds the path the refusal names, which is the resolved path rather than the
    // one asked for.
    std::optional<fs::path> refused_as;  // absent: admitted
  };

  void expect_fs_cases(const std::vector<PathCase>& cases) {
    for (const auto& c : cases) {
      const auto checked = fs_check(c.command, c.path);
      if (c.refused_as) {
        ASSERT_FALSE(checked.has_value()) << c.command << " " << c.path;
        // Example: "games/../EBWebView/x" is refused as "EBWebView/x", the path once ".." is
        // resolved.
        EXPECT_EQ(checked.error(), "forbidden path: " + c.refused_as->string());
      } else {
        EXPECT_TRUE(checked.has_value()) << c.command << " " << c.path << ": " << checked.error();
      }
    }
  }

  std::unique_ptr<CommandAuthority> authority_;
};

TEST_F(LauncherScopes, FileCommandsReachEveryApplicationFolder) {
  const fs::path data = app_local_data();
  const fs::path config = root_ / "config" / k_identifier;
  const fs::path cache = root_ / "cache" / k_identifier;
  // Every application folder is admitted, whether a file in it is being read or written or the
  // folder is created, through the merged global and command entries.
  expect_fs_cases({
      {"mkdir", data / "games", std::nullopt},
      {"write_file", data / "games/torvirush/TorviRush.zip", std::nullopt},
      {"exists", data, std::nullopt},  // the folder itself, through the entry without "/**"
      {"write_text_file", data / "userData.json", std::nullopt},
      {"read_file", config / "settings.json", std::nullopt},
      {"mkdir", cache / "a/b/c", std::nullopt},
      {"write_file", data / "logs/launcher.log", std::nullopt},
      {"exists", config, std::nullopt},
      // Letter case does not matter; "\" is part of a name, so this names one file in the folder.
      {"exists", data / "GAMES/TorviRush", std::nullopt},
      {"read_file", data.string() + "/games\\torvirush\\TorviRush.zip", std::nullopt},
  });
}

TEST_F(LauncherScopes, FileCommandsRefuseEverythingElse) {
  const fs::path data = app_local_data();
  // Each path outside the application folders is refused and named as given, or as resolved
  // against the working folder when it is relative.
  expect_fs_cases({
      {"read_file", root_ / "home/Desktop/notes.txt", root_ / "home/Desktop/notes.txt"},
      {"write_file", "/etc/passwd", "/etc/passwd"},
      {"exists", root_ / "data/otherapp/x", root_ / "data/otherapp/x"},
      {"exists", root_ / "data", root_ / "data"},
      // The texts "read" and "write" and the base-directory objects are relative entries: a relative
      // path is tested where it would be opened, in the working folder, and is not admitted.
      {"write_text_file", "userData.json", fs::current_path() / "userData.json"},
      {"read_file", "read", fs::current_path() / "read"},
  });
}

TEST_F(LauncherScopes, TheWebViewDataFolderStaysClosed) {
  const fs::path data = app_local_data();
  // The deny entries match the folder and its contents, so "EBWebViewOld" stays admitted. Letter
  // case is ignored, so "ebwebview" is refused, and ".." is resolved before the check.
  expect_fs_cases({
      {"exists", data / "EBWebView", data / "EBWebView"},
      {"read_file", data / "EBWebView/Default/Cookies", data / "EBWebView/Default/Cookies"},
      {"read_file", data / "ebwebview/Default/Cookies", data / "ebwebview/Default/Cookies"},
      {"write_file", data / "games/../EBWebView/x", data / "EBWebView/x"},
      {"exists", data / "games", std::nullopt},
      {"exists", data / "EBWebViewOld", std::nullopt},
  });
}

TEST_F(LauncherScopes, PathsCannotClimbOrLinkOutOfTheFolders) {
  const fs::path data = app_local_data();
  // Three links are made for the test. One leads from the game folder to a private folder, one
  // from the game folder into the web-view data, and one from outside into the game folder.
  fs::create_directories(root_ / "home" / "private");
  // std::filesystem::create_symlink takes the target first and the link second.
  fs::create_symlink(root_ / "home" / "private", data / "games" / "outside");
  fs::create_symlink(data / "EBWebView", data / "games" / "profile");
  fs::create_symlink(data / "games" / "torvirush", root_ / "home" / "game-link");
  // Each refusal names the resolved target. For example, "games/outside/key" resolves through the
  // link to "home/private/key", which is outside every folder.
  expect_fs_cases({
      {"read_file", data / "games/../../../etc/passwd", root_ / "etc/passwd"},
      {"write_file", data / "missing/../../y", root_ / "data/y"},
      {"read_file", data / "games/outside/key", root_ / "home/private/key"},
      {"read_file", data / "games/profile/Default/Cookies", data / "EBWebView/Default/Cookies"},
      // A link from elsewhere into the game folder is judged by its target.
      {"read_file", root_ / "home/game-link/TorviRush.zip", std::nullopt},
  });
}

TEST_F(LauncherScopes, FetchReachesExactlyTheAllowListHosts) {
  const std::string maker = settings::k_makerDomain;
  const std::string api = settings::k_apiHost;
  // The cases below rely on this: the API host must be admitted through the pattern for subdomains
  // of the maker's domain.
  ASSERT_TRUE(api.ends_with("." + maker)) << "the API host is expected below the maker's domain";
  struct Case {
    std::string url;
    std::optional<std::string> error;  // absent: admitted
  };
  const auto refused = [](const std::string& url) {
    return std::optional<std::string>("url not allowed on the configured scope: " + url);
  };
  // Explicit port 443, the default for https, is admitted and 8443 is refused. A prefix glued to
  // the domain ("evil"+domain) or the domain followed by more labels is refused. The wallet-login
  // domain itself is refused because only its subdomains are listed. wss is refused by scheme even
  // though wss entries are listed. The data: URL is admitted.
  const std::vector<Case> cases{
      {"https://" + api + "/v1/players?wallet=0xabc", std::nullopt},
      {"https://" + maker + "/", std::nullopt},
      {"https://" + api + ":443/v1", std::nullopt},
      {"http://" + api + "/v1", refused("http://" + api + "/v1")},
      {"https://" + api + ":8443/v1", refused("https://" + api + ":8443/v1")},
      {"https://evil" + maker + "/", refused("https://evil" + maker + "/")},
      {"https://" + maker + ".evil.net/", refused("https://" + maker + ".evil.net/")},
      {std::string("https://") + settings::k_walletLoginDomain + "/", refused(std::string("https://") + settings::k_walletLoginDomain + "/")},
      {std::string("https://auth.") + settings::k_walletLoginDomain + "/api", std::nullopt},
      {std::string("https://rpc.") + settings::k_networkDomain, std::nullopt},
      {std::string("http://") + settings::k_w3cHost + "/2000/svg", std::nullopt},
      {std::string("https://") + settings::k_w3cHost + "/2000/svg", refused(std::string("https://") + settings::k_w3cHost + "/2000/svg")},
      {settings::k_storePageUrl, std::nullopt},
      {settings::k_socialPageUrl, std::nullopt},
      {settings::k_collectionPageUrl, refused(settings::k_collectionPageUrl)},  // only subdomains of it
      {settings::k_videoEmbedUrl, std::nullopt},
      {std::string("https://") + settings::k_videoShortHost + "/abc", std::nullopt},
      {std::string("wss://rpc.") + settings::k_networkDomain, "scheme wss not supported"},
      {"data:application/json,{}", std::nullopt},
  };
  // A refused URL must fail with exactly the expected message; an admitted one prints its error if
  // it fails.
  for (const auto& c : cases) {
    const auto checked = fetch_check(c.url);
    if (c.error) {
      ASSERT_FALSE(checked.has_value()) << c.url;
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      EXPECT_TRUE(checked.has_value()) << c.url << ": " << checked.error();
    }
  }
}

TEST_F(LauncherScopes, TheOpenerOpensWebAndMailAddressesInTheDefaultProgramOnly) {
  using framework::scope::ScopeLists;
  // Wraps check_open_url for "open_url"; with names a program to open the URL in, and an empty
  // value means the default one.
  const auto open_url = [&](const std::string& url, std::optional<std::string> with) {
    return opener_check("open_url", [&](const ScopeLists<OpenerScopeEntry>& scoped,
                                        const ScopeLists<OpenerScopeEntry>& global) {
      return framework::scope::check_open_url(url, with, scoped, global);
    });
  };
  // One URL for each of the four scheme patterns in the opener's global scope.
  for (const char* url : {"https://example.com/a?b", "http://example.com", "mailto:help@example.com", "tel:+123"}) {
    EXPECT_TRUE(open_url(url, std::nullopt).has_value()) << url;
  }
  for (const char* url : {"file:///etc/passwd", "steam://run/3471040", "javascript:alert(1)"}) {
    EXPECT_EQ(open_url(url, std::nullopt).error(), std::string("Not allowed to open url ") + url);
  }
  // Even an allowed URL is refused once a program is named.
  EXPECT_EQ(open_url("https://example.com", "firefox").error(), "Not allowed to open url https://example.com with firefox");

  // The game folder is not admitted for "open_path" by these scopes, and the refusal names the
  // path as asked.
  const std::string game = (app_local_data() / "games/torvirush").string();
  const auto opened = opener_check("open_path", [&](const ScopeLists<OpenerScopeEntry>& scoped,
                                                    const ScopeLists<OpenerScopeEntry>& global) {
    return framework::scope::check_open_path(game, std::nullopt, scoped, global);
  });
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Not allowed to open path " + game);
}

}  // namespace
