/*
 * Builds the launcher's resolved ACL. A table lists each plugin's commands, and each row carries
 * one or more entries, each with an optional scope id. build_resolved_acl turns every entry into a
 * local grant limited to the "main" window, stored under the key "plugin:<plugin>|<command>". It
 * then fills the command scopes for ids 1 to 6 and the global scopes for fs and opener. Every
 * scope id used in the table must have a matching entry in command_scopes.
 */
#include "context/acl/launcher_acl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/build_settings.h"

namespace context {
namespace {

using framework::json;
using framework::acl::ExecutionContext;
using framework::acl::LabelPattern;
using framework::acl::ResolvedAcl;
using framework::acl::ResolvedCommand;
using framework::acl::ResolvedScope;

// This label is compiled into the window pattern of every grant built below.
constexpr char k_window_label[] = "main";

// One grant table row: a command of a capability and its entries, each with an optional scope id.
struct Grant {
  std::string_view plugin;
  std::string_view command;
  // A row that sets no entries yields exactly one grant without a scope; this is what plain()
  // relies on.
  std::vector<std::optional<std::uint64_t>> entries{std::nullopt};
};

constexpr std::optional<std::uint64_t> k_none = std::nullopt;

// Scope ids of the command scopes.
constexpr std::uint64_t k_http_fetch = 1;
constexpr std::uint64_t k_http_fetch_cancel = 2;
constexpr std::uint64_t k_http_fetch_read_body = 3;
constexpr std::uint64_t k_http_fetch_send = 4;
// Id 5 is used by mkdir's first entry and by scope-app-index. Id 6 is used by exists, the read
// commands and scope-app-recursive.
constexpr std::uint64_t k_fs_app_index = 5;
constexpr std::uint64_t k_fs_app_recursive = 6;

std::vector<Grant> grant_table() {
  std::vector<Grant> grants;
  const auto plain = [&](std::string_view plugin, std::initializer_list<std::string_view> commands) {
    for (std::string_view command : commands) grants.push_back({plugin, command});
  };
  plain("app", {"name", "version", "framework_version"});
  plain("dialog", {"ask", "confirm", "message", "open", "save"});
  plain("event", {"emit", "emit_to", "listen", "unlisten"});

  // Rows given twice produce two grants without a scope for the same command key.
  const std::vector<std::optional<std::uint64_t>> twice{k_none, k_none};
  grants.push_back({"fs", "copy_file", twice});
  grants.push_back({"fs", "create", twice});
  grants.push_back({"fs", "exists", {k_fs_app_recursive}});
  grants.push_back({"fs", "ftruncate", twice});
  // mkdir yields three grants: one bound to scope 5 and two without a scope.
  grants.push_back({"fs", "mkdir", {k_fs_app_index, k_none, k_none}});
  grants.push_back({"fs", "read_dir", {k_fs_app_recursive}});
  grants.push_back({"fs", "read_file", {k_fs_app_recursive}});
  grants.push_back({"fs", "read_text_file", {k_fs_app_recursive}});
  grants.push_back({"fs", "read_text_file_lines", {k_fs_app_recursive}});
  grants.push_back({"fs", "read_text_file_lines_next", {k_fs_app_recursive}});
  grants.push_back({"fs", "remove", twice});
  grants.push_back({"fs", "rename", twice});
  grants.push_back({"fs", "scope-app-index", {k_fs_app_index}});
  grants.push_back({"fs", "scope-app-recursive", {k_fs_app_recursive}});
  grants.push_back({"fs", "truncate", twice});
  grants.push_back({"fs", "write", twice});
  grants.push_back({"fs", "write_file", twice});
  grants.push_back({"fs", "write_text_file", twice});

  grants.push_back({"http", "fetch", {k_http_fetch}});
  grants.push_back({"http", "fetch_cancel", {k_http_fetch_cancel}});
  grants.push_back({"http", "fetch_read_body", {k_http_fetch_read_body}});
  grants.push_back({"http", "fetch_send", {k_http_fetch_send}});

  plain("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  plain("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                 "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                 "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                 "set_text", "text"});
  plain("opener", {"open_path", "open_url", "reveal_item_in_dir"});
  plain("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                 "resolve_directory"});
  plain("resources", {"close"});
  plain("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                 "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});

  const std::vector<std::optional<std::uint64_t>> thrice{k_none, k_none, k_none};
  // Each of the four updater commands gets three grants without a scope.
  for (std::string_view command : {"check", "download", "download_and_install", "install"}) {
    grants.push_back({"updater", command, thrice});
  }

  plain("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  plain("window", {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
                   "inner_position", "inner_size", "internal_toggle_maximize", "is_closable", "is_decorated",
                   "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                   "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                   "outer_size", "primary_monitor", "scale_factor", "theme", "title"});
  return grants;
}

// Every grant runs in a local execution context, matches only windows labelled "main" and has no
// webview patterns; only the scope id differs.
ResolvedCommand local_main_window_grant(std::optional<std::uint64_t> scope_id) {
  return ResolvedCommand{
      .scope_id = scope_id,
      .window_patterns = {LabelPattern::compile(k_window_label)},
      .webview_patterns = {},
      .context = ExecutionContext::local(),
  };
}

std::string wildcard(std::string_view scheme, std::string_view domain) {
  return std::string(scheme) + "://*." + std::string(domain);
}

std::string single(std::string_view scheme, std::string_view host) {
  return std::string(scheme) + "://" + std::string(host);
}

// The hosts the page reaches through the HTTP capability, in the order of the policy's
// connect-src sources (plus the W3C host).
std::vector<json> http_allow_list() {
  namespace s = context::settings;
  // Fourteen patterns: nine wildcard forms and five single hosts. The W3C host is the one
  // plain-http entry.
  const std::vector<std::string> patterns{
      single("https", s::k_makerDomain),      wildcard("https", s::k_makerDomain),
      single("https", s::k_networkDomain),    wildcard("https", s::k_networkDomain),
      wildcard("https", s::k_foundationDomain), wildcard("https", s::k_walletLoginDomain),
      wildcard("wss", s::k_networkDomain),    wildcard("wss", s::k_foundationDomain),
      single("http", s::k_w3cHost),           wildcard("https", s::k_videoDomain),
      single("https", s::k_videoShortHost),   single("https", s::k_storeHost),
      wildcard("https", s::k_collectionDomain), single("https", s::k_socialHost),
  };
  std::vector<json> values;
  for (const std::string& pattern : patterns) values.push_back(json{{"url", pattern}});
  return values;
}

std::vector<json> paths(std::initializer_list<std::string_view> texts) {
  std::vector<json> values;
  for (std::string_view text : texts) values.push_back(json{{"path", text}});
  return values;
}

ResolvedScope fs_global_scope() {
  ResolvedScope scope;
  for (std::string_view path : {"userData.json", "games/torvirush", "games\\torvirush", "games/torvirush/*",
                                "games\\torvirush/*"}) {
    scope.allow.push_back(json{{"baseDir", "AppLocalData"}, {"path", path}});
  }
  // These bare json strings are appended exactly as listed, including the repeated pair.
  for (std::string_view text : {"read", "write", "read", "write"}) scope.allow.push_back(json(text));
  for (const json& value : paths({"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                                  "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"})) {
    scope.allow.push_back(value);
  }
  for (const json& value : paths({"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
                                  "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"})) {
    scope.allow.push_back(value);
  }
  // The web view keeps its profile here; the page must not read or change it.
  scope.deny = paths({"$APPLOCALDATA/EBWebView", "$APPLOCALDATA/EBWebView/**"});
  return scope;
}

// The opener may open mailto and tel links and any http or https URL.
ResolvedScope opener_global_scope() {
  ResolvedScope scope;
  for (std::string_view url : {"mailto:*", "tel:*", "http://*", "https://*"}) scope.allow.push_back(json{{"url", url}});
  return scope;
}

}  // namespace

ResolvedAcl build_resolved_acl() {
  ResolvedAcl acl;
  for (const Grant& grant : grant_table()) {
    // operator[] creates the list on first use. A repeated plugin and command pair would add its
    // entries to the same key rather than replace them.
    auto& entries = acl.allowed_commands["plugin:" + std::string(grant.plugin) + "|" + std::string(grant.command)];
    for (const auto& scope_id : grant.entries) entries.push_back(local_main_window_grant(scope_id));
  }

  const std::vector<json> http = http_allow_list();
  // All four HTTP command ids get their own copy of the same allow list, with an empty deny list.
  for (std::uint64_t id : {k_http_fetch, k_http_fetch_cancel, k_http_fetch_read_body, k_http_fetch_send}) {
    acl.command_scopes[id] = ResolvedScope{http, {}};
  }
  const std::vector<json> read_write{json("read"), json("write")};
  // Both fs command scopes allow only the bare values "read" and "write", with no deny entries.
  acl.command_scopes[k_fs_app_index] = ResolvedScope{read_write, {}};
  acl.command_scopes[k_fs_app_recursive] = ResolvedScope{read_write, {}};

  acl.global_scopes["fs"] = fs_global_scope();
  acl.global_scopes["opener"] = opener_global_scope();
  return acl;
}

}  // namespace context
