// The framework's core parts: each part's commands (alphabetical) and its default members (in set
// order); the command rule turns them into permissions and default sets.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/acl/permission_catalogue_parts.h"
#include "framework/acl/permission_rules.h"

namespace context::catalogue {
namespace {

using framework::acl::PermissionCatalogue;
using framework::acl::PermissionManifest;
using Names = std::span<const std::string_view>;

// Every core part gets this same text for its default set; only `core` itself builds a description
// of its own.
constexpr std::string_view k_part_default_description = "Default permissions for the plugin.";

// Only three of the seven app commands are defaults; hiding, showing, the window icon and the
// theme setter must be granted explicitly.
constexpr std::string_view k_app_commands[] = {
    "app_hide", "app_show", "default_window_icon", "framework_version", "name", "set_app_theme", "version"};
constexpr std::string_view k_app_defaults[] = {"version", "name", "framework_version"};

// All four event commands are defaults; the default list only reorders them.
constexpr std::string_view k_event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view k_event_defaults[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view k_image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view k_image_defaults[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Each default list names exactly the 22 menu commands, in default-set order rather than
// alphabetical order.
constexpr std::string_view k_menu_commands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"};
constexpr std::string_view k_menu_defaults[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};

// All eight path commands are defaults, listed in a different order.
constexpr std::string_view k_path_commands[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
constexpr std::string_view k_path_defaults[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"};

// A single command, which is also the whole default set.
constexpr std::string_view k_resources_commands[] = {"close"};
constexpr std::string_view k_resources_defaults[] = {"close"};

// The eleven defaults are the same commands as this list, reordered.
constexpr std::string_view k_tray_commands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::string_view k_tray_defaults[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"};

// Of these webview commands, only the four in the defaults table are granted by default: three
// queries and the devtools toggle. Creating, closing, moving or resizing a webview needs an
// explicit grant.
constexpr std::string_view k_webview_commands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_background_color", "set_webview_focus",
    "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
    "webview_show", "webview_size"};
constexpr std::string_view k_webview_defaults[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};

// The window defaults below contain only queries and `internal_toggle_maximize`. No `set_*`,
// `create`, `close` or `destroy` command is granted by default.
constexpr std::string_view k_window_commands[] = {
    "available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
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
    "toggle_maximize", "unmaximize", "unminimize"};
constexpr std::string_view k_window_defaults[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen",
    "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
    "is_closable", "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
    "available_monitors", "cursor_position", "theme", "internal_toggle_maximize"};

// The spans point at the constexpr arrays of this file, which have static storage, so a row stays
// valid for the whole program.
struct CorePart {
  std::string_view manifest;
  Names commands;
  Names defaults;
};

// In the order the `core` default set names them; each part's manifest is built from its row.
constexpr CorePart k_core_parts[] = {
    {"core:path", k_path_commands, k_path_defaults},
    {"core:event", k_event_commands, k_event_defaults},
    {"core:window", k_window_commands, k_window_defaults},
    {"core:webview", k_webview_commands, k_webview_defaults},
    {"core:app", k_app_commands, k_app_defaults},
    {"core:image", k_image_commands, k_image_defaults},
    {"core:resources", k_resources_commands, k_resources_defaults},
    {"core:menu", k_menu_commands, k_menu_defaults},
    {"core:tray", k_tray_commands, k_tray_defaults},
};

// `core` has no permissions of its own: its default set names the parts' default sets by their
// full names, and its description lists them one per line.
PermissionManifest core_manifest() {
  // Each loop pass appends one line to this header, so the text ends up listing the members in
  // table order, one per line.
  std::string description = "Default core plugins set which includes:\n";
  std::vector<std::string> members;
  for (const CorePart& part : k_core_parts) {
    // Each member is the part's manifest name, a colon, and the framework's default-set name. The
    // description line then quotes the same string, so the two never drift apart.
    members.push_back(std::string(part.manifest) + ":" + framework::acl::k_default_set_name);
    description += "- '" + members.back() + "'\n";
  }
  // The `core` manifest carries only this default set: it has no commands, no permissions of its
  // own and no scope schema.
  PermissionManifest manifest;
  manifest.default_set = framework::acl::make_default_set(std::move(description), std::move(members));
  return manifest;
}

}  // namespace

// Inserted first under the key `core`, then the nine parts follow, giving ten manifests in all.
void add_core_manifests(PermissionCatalogue& catalogue) {
  catalogue.manifests.emplace("core", core_manifest());
  // Every part is built by the same command rule with the shared description; only its rows of
  // commands and defaults differ.
  for (const CorePart& part : k_core_parts) {
    catalogue.manifests.emplace(
        std::string(part.manifest),
        framework::acl::command_manifest(part.commands, part.defaults, std::string(k_part_default_description)));
  }
}

}  // namespace context::catalogue
