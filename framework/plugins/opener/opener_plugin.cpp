/*
 * Hands URLs and files to the desktop through app.shell(). open_url and open_path run the same
 * steps in the same order: read the arguments, read the opener scopes, check the target against
 * them, then open it. Any failing step ends the command with its text. reveal_item_in_dir reveals
 * one or several paths. The plugin can also give the page a script that turns qualifying link
 * clicks into open_url calls.
 */
#include "framework/plugins/opener/opener_plugin.h"

#include "framework/acl/command_authority.h"
#include "framework/plugins/common/command_table.h"
#include "framework/scope/opener_scope.h"

namespace framework::plugins {
namespace {

// Only clicks that would leave the page for a new tab (target "_blank", Ctrl or Shift) on a
// link to another origin with an address the desktop can open; nothing else is touched.
constexpr char k_link_script[] = R"js((function () {
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        anchor = node;
        break;
      }
    }
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (url.origin === window.location.origin) return;
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__TORVI_BRIDGE__.invoke('plugin:opener|open_url', { url: url.toString() });
  });
})();
)js";

using OpenerLists = scope::ScopeLists<scope::OpenerScopeEntry>;

// The command's own scope lists and the global ones, both passed to each check.
struct OpenerScopes {
  OpenerLists command;
  OpenerLists global;
};

// Without an authority both lists stay empty; otherwise a failure to read either list is returned
// as the command's error.
std::expected<OpenerScopes, std::string> read_scopes(runtime::AppHandle& app, const ipc::Invoke& invoke) {
  OpenerScopes scopes;
  if (const acl::CommandAuthority* authority = app.context().authority.get()) {
    auto command = authority->command_scope<scope::OpenerScopeEntry>(invoke.acl);
    if (!command) return std::unexpected(command.error());
    auto global = authority->global_scope<scope::OpenerScopeEntry>("opener");
    if (!global) return std::unexpected(global.error());
    scopes.command = std::move(*command);
    scopes.global = std::move(*global);
  }
  return scopes;
}

CommandResult open_url(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto url = ipc::read_string_argument(invoke, "url");
  if (!url) return std::unexpected(url.error());
  // `with` may be absent; an error here comes from a value of the wrong kind.
  auto with = read_optional_string(invoke, "with");
  if (!with) return std::unexpected(with.error());
  auto scopes = read_scopes(app, invoke);
  if (!scopes) return std::unexpected(scopes.error());
  auto admitted = scope::check_open_url(*url, *with, scopes->command, scopes->global);
  // The refusal text becomes the command's error, and nothing is opened.
  if (!admitted) return std::unexpected(admitted.error());
  auto opened = app.shell().open(*url, *with);
  if (!opened) return std::unexpected(opened.error());
  return json_response(nullptr);
}

// Same steps as open_url, checked with check_open_path.
CommandResult open_path(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  auto with = read_optional_string(invoke, "with");
  if (!with) return std::unexpected(with.error());
  auto scopes = read_scopes(app, invoke);
  if (!scopes) return std::unexpected(scopes.error());
  auto admitted = scope::check_open_path(*path, *with, scopes->command, scopes->global);
  if (!admitted) return std::unexpected(admitted.error());
  auto opened = app.shell().open(*path, *with);
  if (!opened) return std::unexpected(opened.error());
  return json_response(nullptr);
}

// `path` for one item, or `paths` for several.
CommandResult reveal_item_in_dir(runtime::AppHandle& app, ipc::Invoke& invoke) {
  std::vector<std::string> paths;
  // When "paths" is present it is used and "path" is not read; otherwise "path" is required.
  auto list = optional_argument(invoke, "paths");
  if (!list) return std::unexpected(list.error());
  // A null pointer means the argument is absent.
  if (*list != nullptr) {
    if (!(*list)->is_array()) {
      return std::unexpected(ipc::invalid_args_text(
          "paths", invoke.command, "invalid type: " + ipc::describe_json_value(**list) + ", expected a sequence"));
    }
    for (const auto& element : **list) {
      // Every element must be a string; the first one that is not fails the whole command before
      // anything is revealed.
      auto text = string_value(invoke, "paths", element);
      if (!text) return std::unexpected(text.error());
      paths.push_back(std::move(*text));
    }
  } else {
    auto path = ipc::read_string_argument(invoke, "path");
    if (!path) return std::unexpected(path.error());
    paths.push_back(std::move(*path));
  }
  // Items are revealed in order and the first failure stops the loop; items before it have already
  // been revealed.
  for (const auto& path : paths) {
    auto revealed = app.shell().reveal(path);
    if (!revealed) return std::unexpected(revealed.error());
  }
  return json_response(nullptr);
}

// The three command names, each paired with its handler, for dispatch in invoke.
constexpr CommandEntry k_commands[] = {
    {"open_url", open_url},
    {"open_path", open_path},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

class OpenerPlugin final : public runtime::Plugin {
 public:
  explicit OpenerPlugin(bool intercept_links) : intercept_links_(intercept_links) {}

  std::string_view name() const override { return "opener"; }
  // With interception off the page gets an empty script.
  std::string page_script() const override { return intercept_links_ ? k_link_script : ""; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }

 private:
  // Fixed at construction; decides page_script's result for the plugin's whole life.
  bool intercept_links_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_opener_plugin(bool intercept_links) {
  return std::make_unique<OpenerPlugin>(intercept_links);
}

}  // namespace framework::plugins
