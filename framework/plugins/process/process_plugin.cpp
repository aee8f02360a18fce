/*
 * Lets the page end or restart the program through two commands, exit and restart. Both answer the
 * page's call through its responder before they hand control to the app. The value each returns
 * afterwards is a formality of the command signature.
 */
#include "framework/plugins/process/process_plugin.h"

#include <limits>

#include "framework/plugins/common/command_table.h"

namespace framework::plugins {
namespace {

// The page's call is answered first: after exit or restart nothing would be left to answer it.
CommandResult exit(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto value = optional_argument(invoke, "code");
  if (!value) return std::unexpected(value.error());
  // When the call has no code, the program exits with 0. A code that is given must fit in a signed
  // 32-bit integer, or the call is rejected before anything happens.
  int code = 0;
  if (*value != nullptr) {
    auto number = integer_value(invoke, "code", **value, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max(), "i32");
    if (!number) return std::unexpected(number.error());
    code = static_cast<int>(*number);
  }
  // The call is resolved here, directly, because app.exit may not return to let the dispatcher
  // answer.
  invoke.responder->resolve(json(nullptr));
  app.exit(code);
  return json_response(nullptr);
}

CommandResult restart(runtime::AppHandle& app, ipc::Invoke& invoke) {
  invoke.responder->resolve(json(nullptr));
  app.restart();
  return json_response(nullptr);
}

constexpr CommandEntry k_commands[] = {{"exit", exit}, {"restart", restart}};

class ProcessPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace framework::plugins
