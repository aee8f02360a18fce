// The launcher's spine: the process entry, the assembly of the application and the start-up
// hook. Main thread, except the context thread this code starts and joins.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "framework/context/app_context.h"
#include "framework/runtime/app_handle.h"

namespace launcher {

// The program's entry after the runtime's start; reads no arguments. Returns the exit code.
int launcher_main();

// Assembles the application, builds the context on its thread and runs the framework. Returns
// only when the framework's run returns success.
void run();

using ContextFactory = std::function<framework::context::AppContext()>;

// `run` with the context built by `factory` (the launcher passes its generated context).
void run_with(const ContextFactory& factory);

// The start-up hook: opens the log file in the local-data folder and logs the start. Never fails.
std::expected<void, std::string> app_setup(framework::runtime::AppHandle& app);

inline constexpr std::size_t k_context_thread_stack = 8 * 1024 * 1024;

// Why the context thread gave no context.
struct ContextThreadFailure {
  enum class Kind { Spawn, Abnormal } kind;
  std::string text;  // the system's error for Spawn
};

// Runs `factory` on a thread of its own with the given stack and joins it.
std::expected<framework::context::AppContext, ContextThreadFailure> build_context_on_thread(
    const ContextFactory& factory, std::size_t stack_size = k_context_thread_stack);

// Writes `message` and a line feed to standard error and ends the process with code 101.
[[noreturn]] void fatal(const std::string& message);

}  // namespace launcher
