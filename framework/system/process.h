// Starting programs detached from the launcher: never waited for, never left as a zombie.
// Safe for concurrent use.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace framework::system {

// Starts the executable at `path` with no arguments (argv[0] is the path itself), inheriting
// the working folder, the environment and the standard streams. Returns once the new process
// exists. Errors: "program path has no file name" for an empty path, EINVAL's os_error_text
// for a path holding a NUL byte, or os_error_text.
std::expected<void, std::string> spawn_detached(const std::string& path);

// The same with `arguments` after the program name (a restarted launcher gets its own again).
// An argument holding a NUL byte fails with EINVAL's os_error_text before anything starts.
std::expected<void, std::string> spawn_detached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace framework::system
