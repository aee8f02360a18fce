/*
 * Owns the plugins under one mutex. find returns the first plugin whose name matches, so a
 * duplicate name added later is never found. Returned pointers live as long as the registry.
 */
#include "framework/ipc/plugin_registry.h"

namespace framework::ipc {

void PluginRegistry::add(std::unique_ptr<runtime::Plugin> plugin) {
  std::lock_guard lock(mutex_);
  plugins_.push_back(std::move(plugin));
}

runtime::Plugin* PluginRegistry::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

std::vector<runtime::Plugin*> PluginRegistry::plugins() const {
  std::lock_guard lock(mutex_);
  std::vector<runtime::Plugin*> all;
  for (const auto& plugin : plugins_) all.push_back(plugin.get());
  return all;
}

}  // namespace framework::ipc
