/*
 * Collects the plugins, setup hook and command handler into ApplicationParts, then hands them and
 * the context to the platform's run_application.
 */
#include "framework/runtime/builder.h"

namespace framework::runtime {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  // Appending keeps plugins in the order plugin() was called.
  parts_.plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  // A later setup call replaces the earlier hook.
  parts_.setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(ipc::InvokeHandler handler) {
  parts_.invoke_handler = std::move(handler);
  return *this;
}

std::expected<void, std::string> Builder::run(context::AppContext context) && {
  return run_application(std::move(parts_), std::move(context));
}

}  // namespace framework::runtime
