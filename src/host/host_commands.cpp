/*
 * Holds the host's small page commands that do no archive work; each one makes a single framework
 * call or builds a string from its argument.
 */
#include "src/host/host_commands.h"

#include "framework/system/process.h"

namespace launcher {

std::expected<void, std::string> open_exe(const std::string& exe_path) {
  if (auto started = framework::system::spawn_detached(exe_path); !started) {
    // Adds a fixed prefix to the system's reason so that the page can tell which step failed.
    return std::unexpected("Failed to open exe: " + started.error());
  }
  return {};
}

framework::log::Level page_log_level(const std::string& level) {
  using framework::log::Level;
  if (level == "error") return Level::Error;
  if (level == "warn") return Level::Warn;
  if (level == "debug") return Level::Debug;
  if (level == "trace") return Level::Trace;
  // Any other text, including differently cased names such as "Error", falls to Info.
  return Level::Info;
}

void log_to_file(const std::string& level, const std::string& message) {
  framework::log::log(page_log_level(level), k_log_target, "JS: " + message);
}

std::string greet(const std::string& name) {
  return "Hello, " + name + "! You've been greeted by the launcher's host.";
}

}  // namespace launcher
