// The launcher's permission catalogue against the figures, names and texts it must hold, and its
// scope schemas against a real JSON Schema validator.
#include "framework/acl/permission_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "context/acl/launcher_acl.h"

namespace {

using framework::json;
using framework::acl::Permission;
using framework::acl::PermissionCatalogue;
using framework::acl::PermissionManifest;
using framework::acl::PermissionSet;
using Names = std::vector<std::string>;

// Text pieces with one line feed between each two, as the texts are laid out line by line.
std::string lines(std::initializer_list<std::string_view> pieces) {
  // Builds the text by putting '\n' before every piece but the first. A trailing empty piece
  // therefore ends the text with a line feed: lines({"a", "b", ""}) gives "a\nb\n", while
  // lines({"a"}) gives just "a".
  std::string text;
  bool first = true;
  for (std::string_view piece : pieces) {
    if (!first) text += '\n';
    text += piece;
    first = false;
  }
  return text;
}

std::vector<json> entries(const char* member, std::initializer_list<const char*> values) {
  std::vector<json> out;
  for (const char* value : values) out.push_back(json{{member, value}});
  return out;
}
// Shorthands for the two entry shapes the examples use: file-system scopes keyed by "path" and
// opener scopes keyed by "url".
std::vector<json> paths(std::initializer_list<const char*> values) { return entries("path", values); }
std::vector<json> urls(std::initializer_list<const char*> values) { return entries("url", values); }

// Fixture shared by every test below. It adds no set-up or tear-down, only access to one catalogue
// and its manifests.
class Catalogue : public ::testing::Test {
 protected:
  // The function-local static builds the catalogue once, on first call, and every later call
  // returns that same const instance. Tests may only read it, and each sees exactly what the first
  // one saw.
  static const PermissionCatalogue& catalogue() {
    static const PermissionCatalogue built = context::build_permission_catalogue();
    return built;
  }
  // Looks up through map::at, so a name absent from the catalogue throws std::out_of_range. gtest
  // reports that as a failure of the calling test; no empty manifest is returned.
  static const PermissionManifest& manifest(const std::string& name) { return catalogue().manifests.at(name); }
};

// Pins the manifest names and their order. For each manifest it also pins the count of
// permissions, of named sets and of default-set members, and whether a scope schema is present.
TEST_F(Catalogue, HoldsSeventeenManifestsWithTheirCounts) {
  // One row per manifest. The three counts compare against permissions.size(),
  // permission_sets.size() and default_set->permissions.size(); `schema` compares against
  // scope_schema.has_value().
  struct Row {
    const char* name;
    std::size_t permissions;
    std::size_t sets;
    std::size_t default_members;
    bool schema;
  };
  // In byte order of the names: a name that is a prefix of another sorts first.
  const Row rows[] = {
      {"core", 0, 0, 9, false},            {"core:app", 14, 0, 3, false},       {"core:event", 8, 0, 4, false},
      {"core:image", 10, 0, 5, false},     {"core:menu", 44, 0, 22, false},     {"core:path", 16, 0, 8, false},
      {"core:resources", 2, 0, 1, false},  {"core:tray", 22, 0, 11, false},     {"core:webview", 34, 0, 4, false},
      {"core:window", 146, 0, 25, false},  {"dialog", 10, 0, 5, false},         {"fs", 136, 151, 3, true},
      {"http", 8, 0, 4, true},             {"opener", 7, 0, 3, true},           {"os", 16, 0, 7, false},
      {"process", 4, 0, 2, false},         {"updater", 8, 0, 4, false},
  };
  // Expected names come from the rows in declaration order. Comparing them with the map's
  // iteration order therefore checks both the set of names and that the container walks them in
  // byte order.
  Names expected_names;
  for (const Row& row : rows) expected_names.push_back(row.name);
  Names names;
  for (const auto& [name, unused] : catalogue().manifests) names.push_back(name);
  // ASSERT rather than EXPECT, because the per-row manifest() lookups below would throw for a
  // missing name.
  ASSERT_EQ(names, expected_names);

  // Totals over every row whose name starts with "core", including "core" itself. The row figures
  // sum to 296 permissions (0+14+8+10+44+16+2+22+34+146) and 92 default members
  // (9+3+4+5+22+8+1+11+4+25).
  std::size_t core_permissions = 0, core_members = 0;
  // Commands are keyed "<manifest>:<command>", so "close" admitted in both core:resources and
  // core:window counts twice. Only `allow` lists feed this set.
  std::set<std::string> core_commands;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PermissionManifest& m = manifest(row.name);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    // ASSERT because the next line dereferences default_set.
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->permissions.size(), row.default_members);
    EXPECT_EQ(m.scope_schema.has_value(), row.schema);
    // The parentheses make ":" + command a std::string before it is added to the const char*
    // row.name; row.name + ":" alone would add two pointers and not compile.
    if (std::string_view(row.name).starts_with("core")) {
      core_permissions += m.permissions.size();
      core_members += m.default_set->permissions.size();
      for (const auto& [id, permission] : m.permissions) {
        for (const std::string& command : permission.commands.allow) core_commands.insert(row.name + (":" + command));
      }
    }
  }
  // 296 and 92 are the column sums of the core rows above, so any row change must keep these
  // totals in step.
  EXPECT_EQ(core_permissions, 296u);
  EXPECT_EQ(core_members, 92u);
  // 148 distinct admitted commands is exactly half of the 296 core permissions, as one admitting
  // and one refusing permission per command would give.
  EXPECT_EQ(core_commands.size(), 148u);
  // Only the length of the core default description is pinned here; NamedExamples compares its
  // full text.
  EXPECT_EQ(manifest("core").default_set->description.size(), 250u);
  // A manifest named "__app-acl__" must not be among the catalogue's manifests.
  EXPECT_FALSE(catalogue().manifests.contains("__app-acl__"));
}

// Every member of every set names an entry that exists: a permission or set of the same manifest,
// or "<manifest>:<identifier>" of another one.
bool resolves(const PermissionCatalogue& catalogue, const std::string& manifest_name, const std::string& member) {
  // Splits the member on its last colon. "core:path:default" yields owner "core:path" and
  // identifier "default", while a member with no colon, such as "read-meta", is looked up in the
  // naming manifest itself.
  std::string owner = manifest_name, identifier = member;
  if (const auto colon = member.rfind(':'); colon != std::string::npos) {
    owner = member.substr(0, colon);
    identifier = member.substr(colon + 1);
  }
  const auto found = catalogue.manifests.find(owner);
  // A member whose owner manifest does not exist does not resolve.
  if (found == catalogue.manifests.end()) return false;
  const PermissionManifest& m = found->second;
  // "default" resolves only through default_set, never through permission_sets. The test below
  // requires that no named set uses that identifier.
  return m.permissions.contains(identifier) || m.permission_sets.contains(identifier) ||
         (identifier == "default" && m.default_set.has_value());
}

// Checks the shape of every manifest: default set naming, identifiers matching their map keys,
// non-empty set descriptions, resolvable members, permission descriptions, and the paired texts of
// refusing and admitting permissions.
TEST_F(Catalogue, EveryEntryIsWellFormed) {
  for (const auto& [name, m] : catalogue().manifests) {
    SCOPED_TRACE(name);
    // Core manifests are singled out because their permissions must carry no scope lists.
    const bool core = name.starts_with("core");
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->identifier, "default");
    // Puts the default set alongside the named sets, so the description and member checks run over
    // all of them alike. The pointers point into the static catalogue and stay valid for the loop.
    std::vector<const PermissionSet*> sets{&*m.default_set};
    for (const auto& [id, set] : m.permission_sets) {
      EXPECT_EQ(id, set.identifier);
      // Named sets never take the identifier "default"; resolves relies on that to map "default"
      // to default_set.
      EXPECT_NE(id, "default");
      sets.push_back(&set);
    }
    for (const PermissionSet* set : sets) {
      EXPECT_FALSE(set->description.empty()) << set->identifier;
      for (const std::string& member : set->permissions) {
        // The streamed text names the set and the member, so a failure shows which member did not
        // resolve.
        EXPECT_TRUE(resolves(catalogue(), name, member)) << set->identifier << " names " << member;
      }
    }
    for (const auto& [id, permission] : m.permissions) {
      EXPECT_EQ(id, permission.identifier);
      // Every permission carries a description, even when its text is not checked.
      EXPECT_TRUE(permission.description.has_value()) << id;
      if (core) {
        // Both scope lists must be absent, not merely empty, for every core permission.
        EXPECT_FALSE(permission.scope.allow || permission.scope.deny) << id;
      }
      // A refusing permission of a command has an admitting twin, and both read as the rule says.
      if (permission.commands.deny.empty()) continue;
      // A refusing permission refuses exactly one command, so deny[0] below is that command.
      ASSERT_EQ(permission.commands.deny.size(), 1u) << id;
      const std::string& command = permission.commands.deny[0];
      std::string hyphens = command;
      // Derives the identifier spelling by turning each underscore into a hyphen, as in
      // "read_text_file" → "read-text-file".
      for (char& c : hyphens) c = c == '_' ? '-' : c;
      EXPECT_EQ(id, "deny-" + hyphens);
      EXPECT_EQ(permission.description, "Denies the " + command + " command without any pre-configured scope.");
      // A refusing permission admits nothing.
      EXPECT_TRUE(permission.commands.allow.empty()) << id;
      const auto twin = m.permissions.find("allow-" + hyphens);
      ASSERT_NE(twin, m.permissions.end()) << id;
      // ASSERT before indexing allow[0]. Only the twin's first admitted command must match; a twin
      // may admit more, as fs's allow-write-file admits write_file, open and write.
      ASSERT_FALSE(twin->second.commands.allow.empty());
      EXPECT_EQ(twin->second.commands.allow[0], command);
      EXPECT_TRUE(twin->second.commands.deny.empty());
      EXPECT_EQ(twin->second.description, "Enables the " + command + " command without any pre-configured scope.");
    }
  }
}

// The commands of the parts whose default sets leave some out; every other part's commands are
// all reached through its default set, which the grants pin. Each command has its refusing
// permission (and, by the rule checked above, its admitting twin), and no other command has one.
TEST_F(Catalogue, EveryCommandOfAPartHasItsPermissions) {
  // For each of these five manifests, the list is every command that has a refusing permission,
  // spelled with underscores and in byte order.
  const std::pair<const char*, Names> parts[] = {
      {"core:app",
       {"app_hide", "app_show", "default_window_icon", "framework_version", "name", "set_app_theme", "version"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
        "webview_position", "webview_show", "webview_size"}},
      {"core:window",
       {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
        "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
        "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "set_always_on_bottom",
        "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
        "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
        "set_decorations", "set_effects", "set_enabled", "set_focus", "set_fullscreen", "set_icon",
        "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
        "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_size",
        "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
        "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
        "toggle_maximize", "unmaximize", "unminimize"}},
      {"fs",
       {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
        "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "seek",
        "size", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"}},
      {"os", {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"}},
  };
  // The trace names the manifest, so a mismatch report shows which part's list differs.
  for (const auto& [name, commands] : parts) {
    SCOPED_TRACE(name);
    Names refused;
    // Gathers every refused command across the manifest's permissions. The map yields them in
    // identifier order, not in the list's order.
    for (const auto& [id, permission] : manifest(name).permissions) {
      refused.insert(refused.end(), permission.commands.deny.begin(), permission.commands.deny.end());
    }
    // Identifiers sort by their hyphens, the list by its underscores.
    std::sort(refused.begin(), refused.end());
    // After sorting, equality also rules out a command refused by two permissions: it would appear
    // twice and lengthen the vector.
    EXPECT_EQ(refused, commands);
  }
}

// The examples named by the catalogue's edge cases, each a permission or a set of one manifest.
// A set's `allow` column holds its members; "default" is the manifest's default set.
TEST_F(Catalogue, NamedExamples) {
  // Marks whether a row describes a permission of the manifest or one of its sets.
  enum class Kind { permission, set };
  struct Example {
    const char* manifest;
    Kind kind;
    const char* identifier;
    std::optional<std::string> description;  // absent: not checked by this row
    Names allow;
    // Defaulted members still get compared below. A row that omits deny, scope_allow or scope_deny
    // asserts the permission refuses nothing and has no such scope list; the omission does not
    // mean "unchecked".
    Names deny = {};
    std::optional<std::vector<json>> scope_allow = std::nullopt;
    std::optional<std::vector<json>> scope_deny = std::nullopt;
  };
  // Short aliases that keep the rows compact.
  const auto P = Kind::permission;
  const auto S = Kind::set;
  // Shared tail of the two webview-data descriptions, joined to each row's own opening text.
  const std::string webview_data_tail =
      " as the webview data and configuration values are stored here.\n"
      "Allowing access can lead to sensitive information disclosure and should be well considered.";
  // Rows fill the struct positionally: manifest, kind, identifier, description, allow, deny,
  // scope_allow, scope_deny. deny-webview-data-windows passes std::nullopt for scope_allow to
  // expect only denied paths, while its linux counterpart expects no scope list at all.
  const Example examples[] = {
      // Identifiers with hyphens admit command names with underscores.
      {"core:tray", P, "allow-set-show-menu-on-left-click",
       "Enables the set_show_menu_on_left_click command without any pre-configured scope.",
       {"set_show_menu_on_left_click"}},
      {"core:app", P, "allow-app-hide", "Enables the app_hide command without any pre-configured scope.", {"app_hide"}},
      {"core:app", P, "deny-app-hide", "Denies the app_hide command without any pre-configured scope.", {}, {"app_hide"}},
      // One identifier in two manifests: a default member in one, not in the other.
      {"core:resources", P, "allow-close", "Enables the close command without any pre-configured scope.", {"close"}},
      {"core:resources", S, "default", "Default permissions for the plugin.", {"allow-close"}},
      {"core:window", P, "allow-close", "Enables the close command without any pre-configured scope.", {"close"}},
      {"core:window", P, "deny-minimize", "Denies the minimize command without any pre-configured scope.", {},
       {"minimize"}},
      {"core:window", S, "default", "Default permissions for the plugin.",
       {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-internal-toggle-maximize"}},
      // `core` is only a default set that names the others' default sets.
      {"core", S, "default",
       lines({"Default core plugins set which includes:", "- 'core:path:default'", "- 'core:event:default'",
              "- 'core:window:default'", "- 'core:webview:default'", "- 'core:app:default'", "- 'core:image:default'",
              "- 'core:resources:default'", "- 'core:menu:default'", "- 'core:tray:default'", ""}),
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
        "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      // Default orders that are not alphabetical.
      {"core:event", S, "default", std::nullopt, {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image", S, "default", std::nullopt,
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:path", S, "default", std::nullopt,
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
        "allow-basename", "allow-is-absolute"}},
      {"core:app", S, "default", std::nullopt, {"allow-version", "allow-name", "allow-framework-version"}},
      {"core:webview", S, "default", std::nullopt,
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},

      // Command permissions of the capabilities, and the two that admit more than their command.
      {"fs", P, "allow-read-text-file", "Enables the read_text_file command without any pre-configured scope.",
       {"read_text_file"}},
      {"fs", P, "allow-write-file", "Enables the write_file command without any pre-configured scope.",
       {"write_file", "open", "write"}},
      {"fs", P, "deny-write-file", "Denies the write_file command without any pre-configured scope.", {}, {"write_file"}},
      {"fs", P, "allow-read-text-file-lines",
       "Enables the read_text_file_lines command without any pre-configured scope.",
       {"read_text_file_lines", "read_text_file_lines_next"}},
      {"fs", P, "deny-read-text-file-lines", "Denies the read_text_file_lines command without any pre-configured scope.",
       {}, {"read_text_file_lines"}},
      // Permissions that admit no command.
      {"fs", P, "scope", "An empty permission you can use to modify the global scope.", {}},
      {"fs", P, "deny-webview-data-linux",
       "This denies read access to the\n`$APPLOCALDATA` folder on linux" + webview_data_tail, {}},
      {"fs", P, "deny-webview-data-windows",
       "This denies read access to the\n`$APPLOCALDATA/EBWebView` folder on windows" + webview_data_tail, {}, {},
       std::nullopt, paths({"$APPLOCALDATA/EBWebView", "$APPLOCALDATA/EBWebView/**"})},
      {"opener", P, "allow-default-urls",
       "This enables opening `mailto:`, `tel:`, `https://` and `http://` urls using their default application.", {},
       {}, urls({"mailto:*", "tel:*", "http://*", "https://*"})},
      // Groups whose last "command" is the name of a folder scope.
      {"fs", P, "create-app-specific-dirs",
       "This permissions allows to create the application specific directories.\n", {"mkdir", "scope-app-index"}},
      {"fs", P, "read-app-specific-dirs-recursive",
       lines({"This permission allows recursive read functionality on the application", "specific base directories. ",
              ""}),
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
        "scope-app-recursive"}},
      {"fs", P, "read-meta",
       "This enables all index or metadata related commands without any pre-configured accessible paths.",
       {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
      {"fs", P, "write-all", "This enables all write related commands without any pre-configured accessible paths.",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"}},
      {"fs", P, "read-dirs",
       "This enables directory read and file metadata related commands without any pre-configured accessible paths.",
       {"read_dir", "stat", "lstat", "fstat", "exists"}},
      {"fs", P, "read-all", "This enables all read related commands without any pre-configured accessible paths.",
       {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
        "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
      {"fs", P, "read-files", "This enables file read related commands without any pre-configured accessible paths.",
       {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
        "stat", "lstat", "fstat", "exists"}},
      {"fs", P, "write-files",
       "This enables all file write related commands without any pre-configured accessible paths.",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file"}},
      // Folder scopes: one folder, then the five application folders.
      {"fs", P, "scope-audio",
       "This scope permits access to all files and list content of top level directories in the `$AUDIO` folder.", {},
       {}, paths({"$AUDIO", "$AUDIO/*"})},
      {"fs", P, "scope-audio-index", "This scope permits to list all files and folders in the `$AUDIO`folder.", {}, {},
       paths({"$AUDIO"})},
      {"fs", P, "scope-audio-recursive",
       "This scope permits recursive access to the complete `$AUDIO` folder, including sub directories and files.", {},
       {}, paths({"$AUDIO", "$AUDIO/**"})},
      {"fs", P, "scope-applocaldata-recursive", std::nullopt, {}, {}, paths({"$APPLOCALDATA", "$APPLOCALDATA/**"})},
      {"fs", P, "scope-app",
       "This scope permits access to all files and list content of top level directories in the application folders.",
       {}, {},
       paths({"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",
              "$APPCACHE/*", "$APPLOG", "$APPLOG/*"})},
      {"fs", P, "scope-app-index", "This scope permits to list all files and folders in the application directories.",
       {}, {}, paths({"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"})},
      {"fs", P, "scope-app-recursive",
       "This scope permits recursive access to the complete application folders, including sub directories and files.",
       {}, {},
       paths({"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**",
              "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"})},
      // Folder sets: a group and a scope.
      {"fs", S, "allow-audio-meta",
       "This allows non-recursive read access to metadata of the `$AUDIO` folder, including file listing and "
       "statistics.",
       {"read-meta", "scope-audio-index"}},
      {"fs", S, "allow-audio-meta-recursive",
       "This allows full recursive read access to metadata of the `$AUDIO` folder, including file listing and "
       "statistics.",
       {"read-meta", "scope-audio-recursive"}},
      {"fs", S, "allow-audio-read", "This allows non-recursive read access to the `$AUDIO` folder.",
       {"read-all", "scope-audio"}},
      {"fs", S, "allow-audio-read-recursive",
       "This allows full recursive read access to the complete `$AUDIO` folder, files and subdirectories.",
       {"read-all", "scope-audio-recursive"}},
      {"fs", S, "allow-audio-write", "This allows non-recursive write access to the `$AUDIO` folder.",
       {"write-all", "scope-audio"}},
      {"fs", S, "allow-audio-write-recursive",
       "This allows full recursive write access to the complete `$AUDIO` folder, files and subdirectories.",
       {"write-all", "scope-audio-recursive"}},
      {"fs", S, "allow-home-write", "This allows non-recursive write access to the `$HOME` folder.",
       {"write-all", "scope-home"}},
      {"fs", S, "allow-app-read", "This allows non-recursive read access to the application folders.",
       {"read-all", "scope-app"}},
      {"fs", S, "allow-app-meta",
       "This allows non-recursive read access to metadata of the application folders, including file listing and "
       "statistics.",
       {"read-meta", "scope-app-index"}},
      {"fs", S, "allow-app-read-recursive",
       "This allows full recursive read access to the complete application folders, files and subdirectories.",
       {"read-all", "scope-app-recursive"}},
      {"fs", S, "allow-app-write-recursive",
       "This allows full recursive write access to the complete application folders, files and subdirectories.",
       {"write-all", "scope-app-recursive"}},
      {"fs", S, "deny-default", std::nullopt, {"deny-webview-data-linux", "deny-webview-data-windows"}},
      // The capabilities' default sets: members in set order, texts as they stand.
      {"fs", S, "default",
       lines({"This set of permissions describes the what kind of",
              "file system access the `fs` plugin has enabled or denied by default.", "", "#### Granted Permissions", "",
              "This default permission set enables read access to the",
              "application specific directories (AppConfig, AppData, AppLocalData, AppCache,",
              "AppLog) and all files and sub directories created in it.",
              "The location of these directories depends on the operating system,", "where the application is run.", "",
              "In general these directories need to be manually created",
              "by the application at runtime, before accessing files or folders", "in it is possible.", "",
              "Therefore, it is also allowed to create all of these folders via", "the `mkdir` command.", "",
              "#### Denied Permissions", "", "This default permission set prevents access to critical components",
              "of the application built on the Torvi framework.",
              "On Windows the webview data folder access is denied.", "",
              "#### Included permissions within this default permission set:", ""}),
       {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
      {"dialog", S, "default",
       lines({"This permission set configures the types of dialogs", "available from the dialog plugin.", "",
              "#### Granted Permissions", "", "All dialog types are enabled.", "", "", ""}),
       {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}},
      {"http", S, "default",
       lines({"This permission set configures what kind of", "fetch operations are available from the http plugin.",
              "", "This enables all fetch operations but does not",
              "allow explicitly any origins to be fetched. This needs to", "be manually configured before usage.", "",
              "#### Granted Permissions", "", "All fetch operations are enabled.", "", ""}),
       {"allow-fetch", "allow-fetch-cancel", "allow-fetch-read-body", "allow-fetch-send"}},
      {"opener", S, "default",
       lines({"This permission set allows opening `mailto:`, `tel:`, `https://` and `http://` urls using their "
              "default application",
              "as well as reveal file in directories using default file explorer"}),
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"os", S, "default",
       lines({"This permission set configures which", "operating system information are available",
              "to gather from the frontend.", "", "#### Granted Permissions", "",
              "All information except the host name are available.", "", ""}),
       {"allow-arch", "allow-exe-extension", "allow-family", "allow-locale", "allow-os-type", "allow-platform",
        "allow-version"}},
      {"process", S, "default",
       lines({"This permission set configures which", "process feeatures are by default exposed.", "",
              "#### Granted Permissions", "", "This enables to quit via `allow-exit` and restart via `allow-restart`",
              "the application.", ""}),
       {"allow-exit", "allow-restart"}},
      {"updater", S, "default",
       lines({"This permission set configures which kind of", "updater functions are exposed to the frontend.", "",
              "#### Granted Permissions", "", "The full workflow from checking for updates to installing them",
              "is enabled.", "", ""}),
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };

  // Each row is checked against either a set or a permission, never both. The trace names the
  // manifest and identifier of a failing row.
  for (const Example& e : examples) {
    SCOPED_TRACE(std::string(e.manifest) + " " + e.identifier);
    const PermissionManifest& m = manifest(e.manifest);
    // For sets, "default" is read from default_set and any other identifier from permission_sets.
    // The identifier must not also name a permission.
    if (e.kind == Kind::set) {
      const bool is_default = std::string_view(e.identifier) == "default";
      // ASSERT before the dereference or at() on the next lines.
      ASSERT_TRUE(is_default ? m.default_set.has_value() : m.permission_sets.contains(e.identifier));
      EXPECT_FALSE(m.permissions.contains(e.identifier));
      const PermissionSet& set = is_default ? *m.default_set : m.permission_sets.at(e.identifier);
      EXPECT_EQ(set.identifier, e.identifier);
      if (e.description) {
        EXPECT_EQ(set.description, *e.description);
      }
      // Member order is compared exactly, which pins the default sets whose order is not
      // alphabetical.
      EXPECT_EQ(set.permissions, e.allow);
      continue;
    }
    // A permission row must name a permission and not also a set of the same identifier.
    ASSERT_TRUE(m.permissions.contains(e.identifier));
    EXPECT_FALSE(m.permission_sets.contains(e.identifier));
    const Permission& p = m.permissions.at(e.identifier);
    if (e.description) {
      // Compares two optionals. Since e.description is engaged here, equality needs p.description
      // engaged with the same text.
      EXPECT_EQ(p.description, e.description);
    }
    // Admitted and refused command lists are compared in order, so fs's allow-write-file must list
    // write_file before open and write.
    EXPECT_EQ(p.commands.allow, e.allow);
    EXPECT_EQ(p.commands.deny, e.deny);
    // An expected std::nullopt requires the scope list to be absent; an engaged empty vector would
    // not match it.
    EXPECT_EQ(p.scope.allow, e.scope_allow);
    EXPECT_EQ(p.scope.deny, e.scope_deny);
  }
}

// For these six core manifests, the default set holds every admitting permission exactly once, in
// an order that is not alphabetical.
TEST_F(Catalogue, CoreDefaultSetsOfWholePartsHoldEveryCommandOutOfAlphabeticalOrder) {
  for (const char* name : {"core:event", "core:image", "core:menu", "core:path", "core:tray", "core:resources"}) {
    SCOPED_TRACE(name);
    const PermissionManifest& m = manifest(name);
    std::set<std::string> admitting;
    for (const auto& [id, permission] : m.permissions) {
      // Collects the manifest's admitting permissions by their "allow-" prefix.
      if (id.starts_with("allow-")) admitting.insert(id);
    }
    const Names& members = m.default_set->permissions;
    EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), admitting);
    // The set comparison alone would accept repeated members; equal sizes rule duplicates out.
    EXPECT_EQ(members.size(), admitting.size());
    // A one-member list, as core:resources has, is always sorted, so only longer lists must be
    // unsorted.
    if (members.size() > 1) {
      EXPECT_FALSE(std::is_sorted(members.begin(), members.end()));
    }
  }
  const Names& menu = manifest("core:menu").default_set->permissions;
  // Pins the first three and last menu members, since the set and size checks above leave their
  // positions open.
  EXPECT_EQ(Names(menu.begin(), menu.begin() + 3), (Names{"allow-new", "allow-append", "allow-prepend"}));
  EXPECT_EQ(menu.back(), "allow-set-icon");
  const Names& tray = manifest("core:tray").default_set->permissions;
  EXPECT_EQ(tray.front(), "allow-new");
  EXPECT_EQ(tray.back(), "allow-set-show-menu-on-left-click");
}

// Each of the 25 folder keys has its three scopes and six sets, and nothing else of the file
// capability's catalogue is named after a folder.
TEST_F(Catalogue, FolderKeysExpandToScopesAndSets) {
  // 25 keys, each giving three scopes and six sets: 75 scopes and 150 sets. Adding deny-default
  // makes the 151 named fs sets in the counts table.
  const Names keys{"app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
                   "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
                   "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
                   "runtime", "temp",     "template",  "video"};
  const PermissionManifest& fs = manifest("fs");
  std::set<std::string> scopes, sets;
  for (const auto& [id, permission] : fs.permissions) {
    // Takes every "scope-" permission, so a scope outside the expected names fails the equality
    // below.
    if (id.starts_with("scope-")) scopes.insert(id);
  }
  for (const auto& [id, set] : fs.permission_sets) {
    // deny-default is the only named set left out of the folder comparison.
    if (id != "deny-default") sets.insert(id);
  }
  std::set<std::string> expected_scopes, expected_sets;
  for (const std::string& key : keys) {
    // For key "audio" this adds "scope-audio", "scope-audio-index" and "scope-audio-recursive".
    for (const char* reach : {"", "-index", "-recursive"}) expected_scopes.insert("scope-" + key + reach);
    for (const char* kind : {"-meta", "-meta-recursive", "-read", "-read-recursive", "-write", "-write-recursive"}) {
      expected_sets.insert("allow-" + key + kind);
    }
  }
  EXPECT_EQ(scopes, expected_scopes);
  EXPECT_EQ(sets, expected_sets);

  for (const std::string& key : keys) {
    // "app" is skipped. Its scopes list the five application folders, as scope-app-recursive
    // shows, rather than one "$APP" variable.
    if (key == "app") continue;
    std::string variable = "$" + key;
    // Upper-cases the key into its variable: "applocaldata" → "$APPLOCALDATA". The '$' passes
    // through toupper unchanged. The cast to unsigned char keeps toupper's argument in its defined
    // range.
    for (char& c : variable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(fs.permissions.at("scope-" + key + "-recursive").scope.allow,
              (std::vector<json>{json{{"path", variable}}, json{{"path", variable + "/**"}}}))
        << key;
    EXPECT_EQ(fs.permission_sets.at("allow-" + key + "-read").description,
              "This allows non-recursive read access to the `" + variable + "` folder.");
  }
  // No key stands for "$APP" itself, although the schema texts name that variable.
  for (const auto& [id, permission] : fs.permissions) {
    // Visits both optional lists of every fs permission, skipping any that is absent.
    for (const auto* list : {&permission.scope.allow, &permission.scope.deny}) {
      if (!*list) continue;
      for (const json& entry : **list) {
        // at("path") throws for an entry without a "path" member, so every fs scope entry is
        // expected to be a path object.
        const std::string path = entry.at("path").get<std::string>();
        // Rejects both the bare "$APP" variable and any path beneath it.
        EXPECT_TRUE(path != "$APP" && !path.starts_with("$APP/")) << id;
      }
    }
  }
}

// ---- Scope schemas, checked with Python's jsonschema as an independent validator.

// Runs the validator over `cases` (schema name, instance); one verdict per case, or nothing when
// a schema is not a valid draft-07 schema or the validator could not run.
std::optional<std::vector<bool>> validate(const std::map<std::string, json>& schemas,
                                          const std::vector<std::pair<std::string, json>>& cases) {
  // The input has the shape {"schemas": {name: schema}, "cases": [[name, instance], ...]}; the
  // script reads exactly these two members.
  json input{{"schemas", schemas}, {"cases", json::array()}};
  for (const auto& [name, instance] : cases) input["cases"].push_back(json::array({name, instance}));
  // Fixed names under gtest's temporary directory, so each run overwrites the previous files.
  const auto file = std::filesystem::path(::testing::TempDir()) / "scope_schema_cases.json";
  // The temporary ofstream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(file) << input.dump();
  // check_schema raises on any schema that is not valid draft-07, before any verdict is printed,
  // so the script exits non-zero. It prints one line per case, in case order.
  const std::string program =
      "import json, sys\n"
      "from jsonschema import Draft7Validator\n"
      "data = json.load(open(sys.argv[1]))\n"
      "for schema in data['schemas'].values(): Draft7Validator.check_schema(schema)\n"
      "for name, instance in data['cases']:\n"
      "    print(1 if Draft7Validator(data['schemas'][name]).is_valid(instance) else 0)\n";
  const auto script = std::filesystem::path(::testing::TempDir()) / "scope_schema_cases.py";
  std::ofstream(script) << program;
  // The image's python3 brings the validator; Debian's interpreter has it from its own package.
  const std::string command =
      "for py in python3 /usr/bin/python3; do if $py -c 'import jsonschema' 2>/dev/null; "
      "then exec $py '" +
      script.string() + "' '" + file.string() + "'; fi; done; exit 3";
  // Reads the command's standard output only; anything the validator writes to stderr is not
  // captured.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::vector<bool> verdicts;
  // Each verdict line is "1\n" or "0\n", so 16 bytes hold a whole line.
  char line[16];
  while (std::fgets(line, sizeof line, pipe) != nullptr) verdicts.push_back(line[0] == '1');
  // pclose gives the shell's exit status. Any non-zero result (no interpreter, a rejected schema,
  // a script error) discards the verdicts, even if some were already read.
  if (::pclose(pipe) != 0) return std::nullopt;
  return verdicts;
}

// Checks the three scope schemas' titles and texts, then has an external draft-07 validator judge
// hand-picked instances and every scope value in the catalogue and the launcher's grants.
TEST_F(Catalogue, ScopeSchemasDescribeTheEntriesTheCapabilitiesRead) {
  std::map<std::string, json> schemas;
  // These are the three manifests the counts table marks as having a scope schema; the dereference
  // relies on that.
  for (const char* name : {"fs", "http", "opener"}) schemas[name] = *manifest(name).scope_schema;
  EXPECT_EQ(schemas["fs"]["title"], "FsScopeEntry");
  EXPECT_EQ(schemas["http"]["title"], "HttpScopeEntry");
  EXPECT_EQ(schemas["opener"]["title"], "OpenerScopeEntry");
  // One list of path variables is shared by the fs and opener path descriptions below. It names
  // "$APP", which FolderKeysExpandToScopesAndSets never finds as a scope path.
  const std::string variables =
      "The pattern can start with a variable that resolves to a system base directory. The variables are: `$AUDIO`, "
      "`$CACHE`, `$CONFIG`, `$DATA`, `$LOCALDATA`, `$DESKTOP`, `$DOCUMENT`, `$DOWNLOAD`, `$EXE`, `$FONT`, `$HOME`, "
      "`$PICTURE`, `$PUBLIC`, `$RUNTIME`, `$TEMPLATE`, `$VIDEO`, `$RESOURCE`, `$APP`, `$LOG`, `$TEMP`, `$APPCONFIG`, "
      "`$APPDATA`, `$APPLOCALDATA`, `$APPCACHE`, `$APPLOG`.";
  EXPECT_EQ(
      schemas["fs"]["anyOf"][0]["description"],
      "A path that can be accessed by the webview when using the fs APIs. FS scope path pattern.\n\n" + variables);
  EXPECT_EQ(schemas["fs"]["anyOf"][1]["properties"]["path"]["description"],
            "A path that can be accessed by the webview when using the fs APIs.\n\n" + variables);
  EXPECT_EQ(schemas["opener"]["anyOf"][1]["properties"]["path"]["description"],
            "A path that can be opened by the webview when using the Opener APIs.\n\n" + variables);
  EXPECT_EQ(schemas["opener"]["anyOf"][0]["properties"]["app"]["description"],
            "An application to open this url with, for example: firefox.");
  EXPECT_EQ(schemas["opener"]["definitions"]["Application"]["anyOf"][2]["description"],
            "Allow specific application to open with.");
  // One address text serves both forms of an HTTP entry.
  EXPECT_EQ(schemas["http"]["anyOf"][0]["description"],
            schemas["http"]["anyOf"][1]["properties"]["url"]["description"]);

  // One instance, the schema it is checked against, and the expected verdict.
  struct Case {
    const char* schema;
    json instance;
    bool valid;
  };
  // fs accepts a bare string or an object with a string "path", optionally with "baseDir". http
  // accepts a string or a "url" object. opener needs an object with "url" or "path", and "app" may
  // be a string, a boolean or null but not a number.
  std::vector<Case> cases = {
      {"fs", "$APPDATA/*", true},
      {"fs", json{{"path", "$HOME"}}, true},
      {"fs", json{{"baseDir", "AppLocalData"}, {"path", "games/torvirush"}}, true},
      {"fs", json::object(), false},
      {"fs", json{{"path", 5}}, false},
      {"fs", json{{"url", "https://*"}}, false},
      {"fs", 7, false},
      {"http", "https://*", true},
      {"http", json{{"url", "https://*.example.com"}}, true},
      {"http", json{{"path", "/x"}}, false},
      {"http", json{{"url", nullptr}}, false},
      {"opener", json{{"url", "https://*"}}, true},
      {"opener", json{{"url", "https://*"}, {"app", "xdg-open"}}, true},
      {"opener", json{{"url", "https://*"}, {"app", true}}, true},
      {"opener", json{{"url", "https://*"}, {"app", nullptr}}, true},
      {"opener", json{{"path", "$DOWNLOAD/**"}}, true},
      {"opener", "https://*", false},
      {"opener", json{{"url", "https://*"}, {"app", 5}}, false},
      {"opener", json::object(), false},
  };
  // Every scope value of the catalogue and of the launcher's grants fits its capability's schema.
  const auto add_valid = [&](const char* schema, const std::vector<json>& values) {
    // Each catalogue and grant value joins the cases as one that must be accepted.
    for (const json& value : values) cases.push_back({schema, value, true});
  };
  // Only fs and opener are searched for catalogue scope values.
  for (const char* name : {"fs", "opener"}) {
    for (const auto& [id, permission] : manifest(name).permissions) {
      if (permission.scope.allow) add_valid(name, *permission.scope.allow);
      if (permission.scope.deny) add_valid(name, *permission.scope.deny);
    }
  }
  // The launcher's resolved grants. at() throws if a global scope key is missing or there are
  // fewer than six command scopes. Command scopes 5 and 1 are checked against the fs and http
  // schemas respectively.
  const auto acl = context::build_resolved_acl();
  add_valid("fs", acl.global_scopes.at("fs").allow);
  add_valid("fs", acl.global_scopes.at("fs").deny);
  add_valid("opener", acl.global_scopes.at("opener").allow);
  add_valid("fs", acl.command_scopes.at(5).allow);
  add_valid("http", acl.command_scopes.at(1).allow);

  // Splits the cases into parallel lists, so the i-th verdict pairs with cases[i].
  std::vector<std::pair<std::string, json>> instances;
  std::vector<bool> expected;
  for (const Case& c : cases) {
    instances.emplace_back(c.schema, c.instance);
    expected.push_back(c.valid);
  }
  const auto verdicts = validate(schemas, instances);
  // Without verdicts nothing can be compared, so the test stops here with a hint about the needed
  // interpreter.
  ASSERT_TRUE(verdicts.has_value()) << "python3 with jsonschema must run and accept the three schemas";
  // Equal sizes guard the indexing below and catch a script that printed too few or too many
  // lines.
  ASSERT_EQ(verdicts->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A mismatch report names the schema and the dumped instance that was judged differently.
    EXPECT_EQ((*verdicts)[i], expected[i]) << cases[i].schema << " " << cases[i].instance.dump();
  }
}

}  // namespace
