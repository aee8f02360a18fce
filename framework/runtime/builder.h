// Assembles an application: capabilities in registration order, the start-up hook and the
// command handler; then runs it with its context on the calling (main) thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/context/app_context.h"
#include "framework/ipc/dispatcher.h"
#include "framework/runtime/plugin.h"

namespace framework::runtime {

// Runs once when the window exists and page serving is prepared; an error is fatal.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;

// What the builder hands to the platform backend.
struct ApplicationParts {
  std::vector<std::unique_ptr<Plugin>> plugins;  // registration order
  SetupHook setup;
  ipc::InvokeHandler invoke_handler;
};

class Builder {
 public:
  static Builder create_default() { return Builder(); }

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(ipc::InvokeHandler handler);

  // Builds the application (capabilities initialised in registration order) and runs its event
  // loop. Returns an error when building or starting fails. When the last window closes the
  // process ends with exit code 0; a failure while creating the window, preparing page serving
  // or in the start-up hook ends it with "Failed to setup app: " and exit code 101.
  std::expected<void, std::string> run(context::AppContext context) &&;

 private:
  Builder() = default;
  ApplicationParts parts_;
};

// Implemented by the platform backend.
std::expected<void, std::string> run_application(ApplicationParts parts, context::AppContext context);

}  // namespace framework::runtime
