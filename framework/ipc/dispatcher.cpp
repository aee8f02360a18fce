/*
 * Admits page messages and routes them. A wrong invoke key drops the message unanswered. Otherwise
 * the grants and the presence of an app manifest are read under one lock, and one shared Responder
 * carries the answer. The channel-fetch key is answered from the channel store, other "plugin:"
 * keys go to the named plugin, and everything else goes to the host handler.
 */
#include "framework/ipc/dispatcher.h"

#include "framework/acl/command_authority.h"
#include "framework/ipc/channel_store.h"
#include "framework/ipc/invoke_key_check.h"

namespace framework::ipc {
namespace {

constexpr std::string_view k_plugin_prefix = "plugin:";

struct SplitKey {
  std::string plugin;
  std::string command;
};

// "plugin:<name>|<command>[|ignored]"; the command is empty when there is no bar.
SplitKey split_capability_key(std::string_view key) {
  // The caller has already checked the prefix. "plugin:fs|read|x" gives plugin "fs" and command
  // "read"; "plugin:fs" gives an empty command.
  key.remove_prefix(k_plugin_prefix.size());
  auto bar = key.find('|');
  if (bar == std::string_view::npos) return {std::string(key), ""};
  std::string_view rest = key.substr(bar + 1);
  return {std::string(key.substr(0, bar)), std::string(rest.substr(0, rest.find('|')))};
}

void answer_channel_fetch(Invoke& invoke) {
  auto id = argument(invoke, "channelId");
  if (!id) return invoke.responder->reject(id.error());
  const json& value = **id;
  // Accepts only integers from 0 to 4294967295. -1, 4294967296 and 1.5 are refused, and 1.5 is
  // described as floating point.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > UINT32_MAX) {
    return invoke.responder->reject(invalid_args_text(
        "channelId", invoke.command, "invalid type: " + describe_json_value(value) + ", expected u32"));
  }
  // take removes what it returns, so an immediate second fetch gets an empty array.
  invoke.responder->resolve(ChannelStore::instance().take(value.get<std::uint32_t>()));
}

}  // namespace

Dispatcher::Dispatcher(runtime::AppHandle& app, const PluginRegistry& plugins, InvokeHandler handler,
                       std::string invoke_key, OriginPolicy origins)
    : app_(app), plugins_(plugins), handler_(std::move(handler)), invoke_key_(std::move(invoke_key)),
      origins_(std::move(origins)) {}

void Dispatcher::handle(PageMessage message, const MessageSource& source, Responder::Sink respond) {
  // 1. Origin.
  acl::Origin origin{origins_.is_local(source.url), source.url};

  // 2. Invoke key: a message without the process's key is dropped unanswered.
  if (!invoke_key_matches(message.invoke_key, invoke_key_)) return;

  // 3. Access, both queries under one hold of the authority's lock.
  std::optional<std::vector<const acl::ResolvedCommand*>> grants;
  bool app_manifest = false;
  if (const acl::CommandAuthority* authority = app_.context().authority.get()) {
    std::lock_guard lock(authority->mutex());
    grants = authority->resolve_access(message.cmd, source.window_label, source.webview_label, origin);
    app_manifest = authority->app_manifest_present();
  }

  auto responder = std::make_shared<Responder>(std::move(respond));
  Invoke invoke{message.cmd, std::move(message.payload), std::move(message.headers), source.url,
                source.window_label, source.webview_label, {}, responder};
  // The full key is kept apart because invoke.command is overwritten below with the short command
  // name.
  const std::string key = message.cmd;

  // 4. Split.
  bool capability = key.starts_with(k_plugin_prefix);
  bool channel_fetch = key == k_channel_fetch_command;

  // 5. Check.
  std::string not_allowed = "Command " + key + " not allowed by ACL";
  // With a capability key or an app manifest, a command needs a grant, except channel fetch, which
  // any origin holding the key may use. With neither, only a local origin is served. A remote page
  // calling a host command is refused by the second test without a manifest, and by the first with
  // a manifest but no grant.
  if ((capability || app_manifest) && !channel_fetch && !grants) return responder->reject(not_allowed);
  if (!capability && !app_manifest && !origin.local) return responder->reject(not_allowed);

  if (channel_fetch) {
    invoke.command = "fetch";
    return answer_channel_fetch(invoke);
  }

  // 6. Capability command.
  if (capability) {
    SplitKey split = split_capability_key(key);
    invoke.command = split.command;
    // grants holds a value here, because a capability key without one was refused above.
    invoke.acl = std::move(*grants);
    runtime::Plugin* plugin = plugins_.find(split.plugin);
    if (plugin == nullptr) return responder->reject("plugin " + split.plugin + " not found");
    if (!plugin->invoke(app_, invoke)) responder->reject("Command " + split.command + " not found");
    return;
  }

  // 7. Host command.
  if (grants) invoke.acl = std::move(*grants);
  if (!handler_ || !handler_(invoke)) responder->reject("Command " + key + " not found");
}

}  // namespace framework::ipc
