/*
 * Checks the resolved ACL built by context::build_resolved_acl against hand-written expectations.
 * It covers the number of keys and grants, which commands each capability grants and with which
 * scope ids, the keys that must be absent, and the JSON values of the command and global scopes.
 * The fixture builds the ACL for each test, and scope_ids reads the scope ids of one key's grants
 * in stored order. A last test checks that the permission catalogue holds no "__app-acl__"
 * manifest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context/acl/launcher_acl.h"
#include "context/build_settings.h"

namespace {

using framework::json;
using framework::acl::ResolvedAcl;

class LauncherAcl : public ::testing::Test {
 protected:
  // Built once for each test instance and never changed.
  const ResolvedAcl acl_ = context::build_resolved_acl();

  // at() throws for a key that is not stored, so callers use it only for keys known to exist or
  // checked with contains first.
  std::vector<std::optional<std::uint64_t>> scope_ids(const std::string& key) const {
    std::vector<std::optional<std::uint64_t>> ids;
    for (const auto& entry : acl_.allowed_commands.at(key)) ids.push_back(entry.scope_id);
    return ids;
  }
};

// Every grant is bound to the single window pattern "main", has no web-view pattern and a local
// context, and the deny map is empty.
TEST_F(LauncherAcl, Holds118KeysWith137EntriesAllForTheMainWindowAndLocalPages) {
  EXPECT_EQ(acl_.allowed_commands.size(), 118u);
  std::size_t entries = 0;
  for (const auto& [key, grants] : acl_.allowed_commands) {
    ASSERT_FALSE(grants.empty()) << key;
    entries += grants.size();
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.window_patterns.size(), 1u) << key;
      EXPECT_EQ(grant.window_patterns[0].text(), "main") << key;
      EXPECT_TRUE(grant.webview_patterns.empty()) << key;
      EXPECT_TRUE(grant.context.is_local()) << key;
    }
  }
  EXPECT_EQ(entries, 137u);
  EXPECT_TRUE(acl_.denied_commands.empty());
}

TEST_F(LauncherAcl, GrantsEachCapabilityItsListedNumberOfKeys) {
  std::map<std::string, std::size_t> per_capability;
  for (const auto& [key, grants] : acl_.allowed_commands) {
    // Every key must have the form "plugin:<capability>|<command>".
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // 7 is the length of "plugin:", so "plugin:fs|exists" counts under "fs".
    ++per_capability[key.substr(7, bar - 7)];
  }
  // These per-capability counts add up to 118, the key total checked above.
  const std::map<std::string, std::size_t> expected{
      {"app", 3},  {"dialog", 5}, {"event", 4},     {"fs", 18},     {"http", 4},   {"image", 5},    {"menu", 22},
      {"opener", 3}, {"path", 8}, {"resources", 1}, {"tray", 11},   {"updater", 4}, {"webview", 4}, {"window", 26},
  };
  EXPECT_EQ(per_capability, expected);
}

// The whole grant list, written out by hand as the oracle. A command stands alone for one entry
// without a scope; "=" lists its entries otherwise, "-" for one without a scope and a number for
// one with that scope id.
TEST_F(LauncherAcl, GrantsExactlyTheListedKeysWithTheirEntries) {
  // Entry totals follow from the notation: fs has 29 entries, http 4, updater 12 (three for each
  // of four keys), and the other 92 bare names one each, giving 137.
  const std::pair<const char*, std::vector<std::string>> table[] = {
      {"app", {"name", "version", "framework_version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"copy_file=-,-", "create=-,-", "exists=6", "ftruncate=-,-", "mkdir=5,-,-", "read_dir=6", "read_file=6",
              "read_text_file=6", "read_text_file_lines=6", "read_text_file_lines_next=6", "remove=-,-",
              "rename=-,-", "scope-app-index=5", "scope-app-recursive=6", "truncate=-,-", "write=-,-",
              "write_file=-,-", "write_text_file=-,-"}},
      {"http", {"fetch=1", "fetch_cancel=2", "fetch_read_body=3", "fetch_send=4"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check=-,-,-", "download=-,-,-", "download_and_install=-,-,-", "install=-,-,-"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "theme", "title"}},
  };
  using Ids = std::vector<std::optional<std::uint64_t>>;
  std::map<std::string, Ids> expected;
  std::size_t expected_entries = 0;
  for (const auto& [capability, commands] : table) {
    for (const std::string& command : commands) {
      const auto equals = command.find('=');
      Ids ids;
      if (equals == std::string::npos) {
        // A bare name stands for one entry with no scope.
        ids.emplace_back();
      } else {
        std::string entries = command.substr(equals + 1);
        // The loop runs while start <= size so that the field after the last comma is read, and
        // min turns npos into size. For "5,-,-" it reads "5" (start 0), "-" (start 2), "-" (start
        // 4), then stops at start 6.
        for (std::size_t start = 0; start <= entries.size();) {
          const auto comma = std::min(entries.find(',', start), entries.size());
          const std::string entry = entries.substr(start, comma - start);
          // std::stoull throws on a field that is neither "-" nor a number, which ends the test.
          ids.push_back(entry == "-" ? std::nullopt : std::optional<std::uint64_t>(std::stoull(entry)));
          start = comma + 1;
        }
      }
      // Sorting makes the comparison ignore stored order; an empty optional sorts before any
      // value, so {5,-,-} becomes {-,-,5}.
      std::sort(ids.begin(), ids.end());
      expected_entries += ids.size();
      // For a bare name, equals is npos and substr(0, npos) keeps the whole command.
      const std::string key = "plugin:" + std::string(capability) + "|" + command.substr(0, equals);
      // emplace reports false for a key that is already in the map, which catches a command typed
      // twice.
      ASSERT_TRUE(expected.emplace(key, std::move(ids)).second) << "listed twice: " << key;
    }
  }
  // The table's own totals, so a slip in typing it shows here.
  ASSERT_EQ(expected.size(), 118u);
  ASSERT_EQ(expected_entries, 137u);

  std::map<std::string, Ids> actual;
  for (const auto& [key, grants] : acl_.allowed_commands) {
    Ids ids = scope_ids(key);
    // The actual ids are sorted the same way; stored order is checked only by the spot checks
    // below.
    std::sort(ids.begin(), ids.end());
    actual.emplace(key, std::move(ids));
  }
  EXPECT_EQ(actual, expected);
}

// These compare in stored order without sorting; for example, "mkdir" must list its scoped entry 5
// before its two unscoped ones.
TEST_F(LauncherAcl, SpotChecksOfKeysAndTheirEntries) {
  using Ids = std::vector<std::optional<std::uint64_t>>;
  const std::optional<std::uint64_t> none;
  const std::pair<const char*, Ids> cases[] = {
      {"plugin:app|framework_version", {none}},
      {"plugin:fs|mkdir", {5, none, none}},
      {"plugin:fs|exists", {6}},
      {"plugin:fs|read_text_file_lines_next", {6}},
      {"plugin:fs|scope-app-index", {5}},
      {"plugin:fs|scope-app-recursive", {6}},
      {"plugin:fs|write_file", {none, none}},
      {"plugin:fs|copy_file", {none, none}},
      {"plugin:http|fetch", {1}},
      {"plugin:http|fetch_cancel", {2}},
      {"plugin:http|fetch_read_body", {3}},
      {"plugin:http|fetch_send", {4}},
      {"plugin:updater|check", {none, none, none}},
      {"plugin:updater|download_and_install", {none, none, none}},
      {"plugin:menu|set_as_windows_menu_for_nsapp", {none}},
      {"plugin:tray|set_show_menu_on_left_click", {none}},
      {"plugin:opener|open_url", {none}},
      {"plugin:resources|close", {none}},
      {"plugin:webview|internal_toggle_devtools", {none}},
      {"plugin:window|close", {none}},
      {"plugin:window|internal_toggle_maximize", {none}},
      {"plugin:window|title", {none}},
  };
  for (const auto& [key, ids] : cases) {
    ASSERT_TRUE(acl_.allowed_commands.contains(key)) << key;
    EXPECT_EQ(scope_ids(key), ids) << key;
  }
}

TEST_F(LauncherAcl, LeavesOutWhatIsNotGranted) {
  // Includes keys that differ only in letter case, a key without "|", a "core:" prefix and names
  // without any prefix; none of them may be stored.
  for (const char* key : {"plugin:process|restart", "plugin:process|exit", "plugin:os|platform", "plugin:os|arch",
                          "plugin:window|minimize", "plugin:window|start_dragging", "plugin:window|set_title",
                          "plugin:window|toggle_maximize", "plugin:fs|stat", "plugin:fs|watch", "plugin:FS|exists",
                          "plugin:fs|Exists", "plugin:fs", "core:window|close", "plugin:app|app_hide",
                          "plugin:webview|create_webview_window", "greet", "hash_zip_file"}) {
    EXPECT_FALSE(acl_.allowed_commands.contains(key)) << key;
  }
}

TEST_F(LauncherAcl, CommandScopesCarryTheHttpAllowListAndTheFileTexts) {
  namespace s = context::settings;
  // Both helpers build the {"url": ...} objects that the expected allow lists are made of.
  const auto https = [](std::string host) { return json{{"url", "https://" + host}}; };
  const auto https_below = [](std::string domain) { return json{{"url", "https://*." + domain}}; };
  const std::vector<json> http{
      https(s::k_makerDomain),        https_below(s::k_makerDomain),
      https(s::k_networkDomain),      https_below(s::k_networkDomain),
      https_below(s::k_foundationDomain), https_below(s::k_walletLoginDomain),
      json{{"url", std::string("wss://*.") + s::k_networkDomain}},
      json{{"url", std::string("wss://*.") + s::k_foundationDomain}},
      json{{"url", std::string("http://") + s::k_w3cHost}},
      https_below(s::k_videoDomain),  https(s::k_videoShortHost),
      https(s::k_storeHost),          https_below(s::k_collectionDomain),
      https(s::k_socialHost),
  };
  // Ids 1 to 4 share one allow list and ids 5 and 6 another; none of them has deny values.
  ASSERT_EQ(acl_.command_scopes.size(), 6u);
  for (std::uint64_t id = 1; id <= 4; ++id) {
    ASSERT_TRUE(acl_.command_scopes.contains(id)) << id;
    EXPECT_EQ(acl_.command_scopes.at(id).allow, http) << id;
    EXPECT_TRUE(acl_.command_scopes.at(id).deny.empty()) << id;
  }
  // Scopes 5 and 6 hold only the plain texts "read" and "write".
  for (std::uint64_t id : {5, 6}) {
    EXPECT_EQ(acl_.command_scopes.at(id).allow, (std::vector<json>{json("read"), json("write")})) << id;
    EXPECT_TRUE(acl_.command_scopes.at(id).deny.empty()) << id;
  }
}

TEST_F(LauncherAcl, GlobalScopesOfTheFileCapabilityAndTheOpener) {
  ASSERT_EQ(acl_.global_scopes.size(), 2u);
  const auto& fs = acl_.global_scopes.at("fs");
  // The allow list has 29 values: indices 0 to 8 are the individual entries, and 9 to 28 are the
  // folder entries checked in the loop.
  ASSERT_EQ(fs.allow.size(), 29u);
  // Members in byte order of their names.
  EXPECT_EQ(fs.allow[0].dump(), R"({"baseDir":"AppLocalData","path":"userData.json"})");
  // The backslash is stored as written, not turned into "/".
  EXPECT_EQ(fs.allow[2]["path"].get<std::string>(), "games\\torvirush");
  EXPECT_EQ(fs.allow[4]["path"].get<std::string>(), "games\\torvirush/*");
  EXPECT_EQ(fs.allow[3]["path"].get<std::string>(), "games/torvirush/*");
  // Indices 5 to 8 alternate, with odd ones reading "read" and even ones "write": 5 read, 6 write,
  // 7 read, 8 write.
  for (std::size_t i = 5; i < 9; ++i) EXPECT_EQ(fs.allow[i], json(i % 2 == 1 ? "read" : "write")) << i;
  const char* folders[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
  for (std::size_t f = 0; f < 5; ++f) {
    const std::string folder = folders[f];
    EXPECT_EQ(fs.allow[9 + 2 * f], (json{{"path", folder}}));
    EXPECT_EQ(fs.allow[10 + 2 * f], (json{{"path", folder + "/*"}}));
    EXPECT_EQ(fs.allow[19 + 2 * f], (json{{"path", folder}}));
    EXPECT_EQ(fs.allow[20 + 2 * f], (json{{"path", folder + "/**"}}));
  }
  // The deny list names the web-view folder itself and everything below it.
  EXPECT_EQ(fs.deny, (std::vector<json>{json{{"path", "$APPLOCALDATA/EBWebView"}},
                                        json{{"path", "$APPLOCALDATA/EBWebView/**"}}}));

  const auto& opener = acl_.global_scopes.at("opener");
  // The opener's global scope admits only these four URL patterns and denies nothing.
  EXPECT_EQ(opener.allow, (std::vector<json>{json{{"url", "mailto:*"}}, json{{"url", "tel:*"}},
                                             json{{"url", "http://*"}}, json{{"url", "https://*"}}}));
  EXPECT_TRUE(opener.deny.empty());
}

TEST(LauncherCatalogue, HoldsNoManifestOfTheApplicationsOwnCommands) {
  EXPECT_FALSE(context::build_permission_catalogue().manifests.contains("__app-acl__"));
}

}  // namespace
