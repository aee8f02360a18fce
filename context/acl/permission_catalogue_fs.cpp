// The file capability's manifest. Beside the command rule it has groups of commands, three scopes
// over each base folder (25 folder keys) and six sets per folder key that join a group with one of
// those scopes; all of them are expanded here from the tables below.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/acl/permission_catalogue_parts.h"
#include "framework/acl/permission_rules.h"
#include "framework/base/ascii.h"

namespace context::catalogue {
namespace {

using framework::json;
using framework::acl::Permission;
using framework::acl::PermissionManifest;
using framework::acl::PermissionSet;
using Names = std::span<const std::string_view>;

// All 25 file commands, alphabetical. Each one passes through the command rule in `fs_manifest`,
// together with any extra commands `k_widened` lists for it.
constexpr std::string_view k_commands[] = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir", "read_file",
    "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "seek", "size", "stat",
    "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"};

// Commands whose admitting permission admits more than the command itself; the refusing twin
// still refuses only its own command.
struct Widened {
  // The command whose admitting permission is widened.
  std::string_view command;
  std::vector<std::string_view> also;
};
// Looked up by a linear scan in `fs_manifest`. Each command appears here at most once, so the
// match is unique; for example `write_file` also admits `open` and `write`.
const Widened k_widened[] = {
    {"read_text_file_lines", {"read_text_file_lines_next"}},
    {"write_file", {"open", "write"}},
};

// ---- Folder keys and the three folder scopes.

// `app` stands for the application's five folders; every other key for the one folder named by
// its upper-cased variable.
constexpr std::string_view k_app_key = "app";
// The order here is the order of the paths in every `app` scope, and the order of the application
// folders in its descriptions.
constexpr std::string_view k_app_variables[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
// Twenty-five keys. Each key yields three scope permissions and six folder sets, so the loop in
// `fs_manifest` adds 75 scopes and 150 sets.
constexpr std::string_view k_folder_keys[] = {
    "app", "appcache", "appconfig", "appdata", "applocaldata", "applog", "audio", "cache", "config", "data", "desktop",
    "document", "download", "exe", "font", "home", "localdata", "log", "picture", "public", "resource", "runtime",
    "temp", "template", "video"};

struct Folder {
  std::string key;
  std::vector<std::string> variables;
};

// For example `folder("audio")` gives {"audio", {"$AUDIO"}}, while `folder("app")` gives the five
// `$APP…` variables. The variables list is therefore never empty, which `describe` relies on.
Folder folder(std::string_view key) {
  if (key == k_app_key) return {std::string(key), {std::begin(k_app_variables), std::end(k_app_variables)}};
  return {std::string(key), {"$" + framework::ascii::uppered(key)}};
}

// How a folder is named inside a description: "the `$AUDIO` folder", or for `app` a phrase of
// its own. Some texts have no blank before "folder"; they are kept as they are.
struct Wording {
  std::string_view before;
  std::string_view after;
  std::string_view app_place;
  // False by default, so only the wordings that set it drop the blank before "folder".
  bool glued = false;
};

// Builds the place name from the folder and wraps it in the wording's text. For the top-level
// reach and `audio` the result is "This scope permits access to all files and list content of top
// level directories in the `$AUDIO` folder.".
std::string describe(const Wording& wording, const Folder& where) {
  std::string place;
  if (where.key == k_app_key) {
    place = wording.app_place;
  } else {
    // With `glued` set, as in the index wording, the place comes out as "`$AUDIO`folder".
    place = "`" + where.variables.front() + "`" + (wording.glued ? "" : " ") + "folder";
  }
  return std::string(wording.before) + place + std::string(wording.after);
}

constexpr std::string_view k_app_folders = "application folders";

// The three reaches of a folder scope: the paths each variable contributes, in order.
struct Reach {
  std::string_view suffix;
  Names tails;  // appended to the variable; "" is the folder itself
  Wording wording;
};
constexpr std::string_view k_top_level_tails[] = {"", "/*"};
constexpr std::string_view k_index_tails[] = {""};
constexpr std::string_view k_recursive_tails[] = {"", "/**"};

// The empty suffix gives top-level scopes plain identifiers such as `scope-audio`.
const Reach k_top_level{
    "",
    k_top_level_tails,
    {"This scope permits access to all files and list content of top level directories in the ", ".", k_app_folders}};
// Only this wording is glued, and its `app` phrase differs from the other two reaches.
const Reach k_index{"-index",
                    k_index_tails,
                    {"This scope permits to list all files and folders in the ", ".", "application directories", true}};
// Yields identifiers such as `scope-audio-recursive`, whose paths cover the folder and everything
// below it.
const Reach k_recursive{
    "-recursive",
    k_recursive_tails,
    {"This scope permits recursive access to the complete ", ", including sub directories and files.", k_app_folders}};

// For example `scope_identifier("app", k_index)` gives "scope-app-index". The groups and folder
// sets call this same function, so their references match the scopes' identifiers.
std::string scope_identifier(std::string_view key, const Reach& reach) {
  return "scope-" + std::string(key) + std::string(reach.suffix);
}

std::vector<json> scope_paths(const std::vector<std::string>& variables, const Reach& reach) {
  std::vector<json> entries;
  for (const std::string& variable : variables) {
    for (std::string_view tail : reach.tails) entries.push_back(json{{"path", variable + std::string(tail)}});
  }
  return entries;
}

// The identifier, the description and the allow paths all come from the same folder and reach.
Permission folder_scope(const Folder& where, const Reach& reach) {
  Permission scope{.identifier = scope_identifier(where.key, reach), .description = describe(reach.wording, where)};
  scope.scope.allow = scope_paths(where.variables, reach);
  return scope;
}

// ---- Groups of commands.

constexpr std::string_view k_create_app_dirs = "create-app-specific-dirs";
// These four names are shared with the default set and the folder sets, so a rename here carries
// over to every reference.
constexpr std::string_view k_read_app_dirs = "read-app-specific-dirs-recursive";
constexpr std::string_view k_read_meta = "read-meta";
constexpr std::string_view k_read_all = "read-all";
constexpr std::string_view k_write_all = "write-all";

// `allow` holds owned strings because some of its members are computed scope identifiers rather
// than constants.
struct Group {
  std::string_view identifier;
  std::vector<std::string> allow;
  std::string_view description;
};

// Returned by value. The first two groups list a scope permission's identifier, `scope-app-index`
// or `scope-app-recursive`, in the same allow list as their commands; the last group admits
// nothing.
std::vector<Group> groups() {
  return {
      {k_create_app_dirs,
       {"mkdir", scope_identifier(k_app_key, k_index)},
       "This permissions allows to create the application specific directories.\n"},
      {k_read_app_dirs,
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
        scope_identifier(k_app_key, k_recursive)},
       "This permission allows recursive read functionality on the application\n"
       "specific base directories. \n"},
      {k_read_all,
       {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
        "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"},
       "This enables all read related commands without any pre-configured accessible paths."},
      {"read-dirs",
       {"read_dir", "stat", "lstat", "fstat", "exists"},
       "This enables directory read and file metadata related commands without any pre-configured accessible "
       "paths."},
      {"read-files",
       {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
        "stat", "lstat", "fstat", "exists"},
       "This enables file read related commands without any pre-configured accessible paths."},
      {k_read_meta,
       {"read_dir", "stat", "lstat", "fstat", "exists", "size"},
       "This enables all index or metadata related commands without any pre-configured accessible paths."},
      {k_write_all,
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"},
       "This enables all write related commands without any pre-configured accessible paths."},
      {"write-files",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file"},
       "This enables all file write related commands without any pre-configured accessible paths."},
      {"scope", {}, "An empty permission you can use to modify the global scope."},
  };
}

// ---- The web view's data folder.

constexpr std::string_view k_deny_linux = "deny-webview-data-linux";
constexpr std::string_view k_deny_windows = "deny-webview-data-windows";
constexpr std::string_view k_webview_data_folder = "$APPLOCALDATA/EBWebView";

// Only the Windows denial gets deny paths in this function.
std::vector<Permission> webview_data_denials() {
  Permission linux_data{
      .identifier = std::string(k_deny_linux),
      .description =
          "This denies read access to the\n"
          "`$APPLOCALDATA` folder on linux as the webview data and configuration values are stored here.\n"
          "Allowing access can lead to sensitive information disclosure and should be well considered."};
  Permission windows_data{
      .identifier = std::string(k_deny_windows),
      .description =
          "This denies read access to the\n"
          "`$APPLOCALDATA/EBWebView` folder on windows as the webview data and configuration values are "
          "stored here.\n"
          "Allowing access can lead to sensitive information disclosure and should be well considered."};
  windows_data.scope.deny = scope_paths({std::string(k_webview_data_folder)}, k_recursive);
  return {std::move(linux_data), std::move(windows_data)};
}

// ---- Folder sets: a group joined with one scope of the folder.

struct FolderSet {
  // Appended to "allow-" and the folder key to form the set's identifier.
  std::string_view suffix;
  std::string_view group;
  // Binds to `k_top_level`, `k_index` or `k_recursive`. These are defined earlier in this file, so
  // they exist when `k_folder_sets` is initialised.
  const Reach& reach;
  Wording wording;
};

// Two sets per group: the meta sets use the index and recursive reaches, while the read and write
// sets use the top-level and recursive reaches. For `audio`, `-meta` yields `allow-audio-meta`
// with the members `read-meta` and `scope-audio-index`.
const FolderSet k_folder_sets[] = {
    {"-meta",
     k_read_meta,
     k_index,
     {"This allows non-recursive read access to metadata of the ", ", including file listing and statistics.",
      k_app_folders}},
    {"-meta-recursive",
     k_read_meta,
     k_recursive,
     {"This allows full recursive read access to metadata of the ", ", including file listing and statistics.",
      k_app_folders}},
    {"-read", k_read_all, k_top_level, {"This allows non-recursive read access to the ", ".", k_app_folders}},
    {"-read-recursive",
     k_read_all,
     k_recursive,
     {"This allows full recursive read access to the complete ", ", files and subdirectories.", k_app_folders}},
    {"-write", k_write_all, k_top_level, {"This allows non-recursive write access to the ", ".", k_app_folders}},
    {"-write-recursive",
     k_write_all,
     k_recursive,
     {"This allows full recursive write access to the complete ", ", files and subdirectories.", k_app_folders}},
};

// The members are the group's identifier and the folder's scope for the set's reach; the set names
// them and copies no commands or paths.
PermissionSet folder_set(const Folder& where, const FolderSet& set) {
  return PermissionSet{"allow-" + where.key + std::string(set.suffix),
                       describe(set.wording, where),
                       {std::string(set.group), scope_identifier(where.key, set.reach)}};
}

// ---- The default set.

constexpr std::string_view k_deny_default = "deny-default";
constexpr std::string_view k_deny_default_description =
    "This denies access to the sensitive files and folders of the Torvi framework by default.";

constexpr std::string_view k_default_description =
    "This set of permissions describes the what kind of\n"
    "file system access the `fs` plugin has enabled or denied by default.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "This default permission set enables read access to the\n"
    "application specific directories (AppConfig, AppData, AppLocalData, AppCache,\n"
    "AppLog) and all files and sub directories created in it.\n"
    "The location of these directories depends on the operating system,\n"
    "where the application is run.\n"
    "\n"
    "In general these directories need to be manually created\n"
    "by the application at runtime, before accessing files or folders\n"
    "in it is possible.\n"
    "\n"
    "Therefore, it is also allowed to create all of these folders via\n"
    "the `mkdir` command.\n"
    "\n"
    "#### Denied Permissions\n"
    "\n"
    "This default permission set prevents access to critical components\n"
    "of the application built on the Torvi framework.\n"
    "On Windows the webview data folder access is denied.\n"
    "\n"
    "#### Included permissions within this default permission set:\n";

// The key is copied out before the permission is moved, so it never depends on a moved-from value.
// An identifier that is already present keeps its first entry.
void add(PermissionManifest& manifest, Permission permission) {
  std::string identifier = permission.identifier;
  manifest.permissions.emplace(std::move(identifier), std::move(permission));
}

// Same pattern as above, for the map of sets.
void add(PermissionManifest& manifest, PermissionSet set) {
  std::string identifier = set.identifier;
  manifest.permission_sets.emplace(std::move(identifier), std::move(set));
}

}  // namespace

// The default set names `deny-default`, which is only added as a set at the end of this function.
PermissionManifest fs_manifest() {
  PermissionManifest manifest;
  manifest.default_set = framework::acl::make_default_set(
      std::string(k_default_description),
      {std::string(k_create_app_dirs), std::string(k_read_app_dirs), std::string(k_deny_default)});

  // Each command gets an empty `also` unless `k_widened` names it; `write_file`, for example,
  // passes {"open", "write"}.
  for (std::string_view command : k_commands) {
    std::vector<std::string_view> also;
    for (const Widened& widened : k_widened) {
      if (widened.command == command) also = widened.also;
    }
    framework::acl::add_command_permissions(manifest, command, also);
  }
  // Each group's allow list is moved into the new permission's command list; `groups()` builds
  // fresh values on every call, so the move does not affect later callers.
  for (Group& group : groups()) {
    Permission permission{.identifier = std::string(group.identifier), .description = std::string(group.description)};
    permission.commands.allow = std::move(group.allow);
    add(manifest, std::move(permission));
  }
  // Both denials are added as plain permissions; `deny-default` below refers to them by
  // identifier.
  for (Permission& denial : webview_data_denials()) add(manifest, std::move(denial));
  // For each folder key, all three scopes are added first, then the six sets that refer to them.
  for (std::string_view key : k_folder_keys) {
    const Folder where = folder(key);
    for (const Reach* reach : {&k_top_level, &k_index, &k_recursive}) add(manifest, folder_scope(where, *reach));
    for (const FolderSet& set : k_folder_sets) add(manifest, folder_set(where, set));
  }

  // Joins the two webview-data denials under the name the default set already lists.
  add(manifest, PermissionSet{std::string(k_deny_default),
                              std::string(k_deny_default_description),
                              {std::string(k_deny_linux), std::string(k_deny_windows)}});
  // Attaches the scope schema for file entries: a bare path string or an object with a required
  // `path`.
  manifest.scope_schema = fs_scope_schema();
  return manifest;
}

}  // namespace context::catalogue
