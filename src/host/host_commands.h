// The host's own page commands that are not archive work: starting the game, page logging and
// the greeting. Main thread (called by the command handler); no state between calls.
#pragma once

#include <expected>
#include <string>

#include "framework/base/log.h"

namespace launcher {

inline constexpr char k_log_target[] = "torvilauncher_lib";

// Starts the executable with no arguments, not waiting for it.
// Error: "Failed to open exe: " + the system's text (or "program path has no file name").
std::expected<void, std::string> open_exe(const std::string& exe_path);

// "error", "warn", "info", "debug", "trace" (exact); anything else counts as Info.
framework::log::Level page_log_level(const std::string& level);

// Logs "JS: " + message under the launcher's target; never fails.
void log_to_file(const std::string& level, const std::string& message);

// "Hello, <name>! " and a fixed sentence.
std::string greet(const std::string& name);

}  // namespace launcher
