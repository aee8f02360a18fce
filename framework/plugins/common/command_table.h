// Dispatch of a capability's commands by name to plain handler functions that answer with a
// value or a failure text. Main thread only, like the commands themselves.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "framework/ipc/invoke.h"
#include "framework/plugins/common/arguments.h"
#include "framework/runtime/app_handle.h"

namespace framework::plugins {

using CommandResult = std::expected<ipc::InvokeResponse, std::string>;
using CommandHandler = CommandResult (*)(runtime::AppHandle& app, ipc::Invoke& invoke);

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

// Runs the handler named by invoke.command and answers with its result; false when no entry
// has that name (the request is left untouched).
template <std::size_t N>
bool dispatch(const CommandEntry (&table)[N], runtime::AppHandle& app, ipc::Invoke& invoke) {
  for (const auto& entry : table) {
    if (entry.name == invoke.command) {
      answer(invoke, entry.handler(app, invoke));
      return true;
    }
  }
  return false;
}

inline ipc::InvokeResponse json_response(json value) { return ipc::InvokeResponse(std::move(value)); }

}  // namespace framework::plugins
