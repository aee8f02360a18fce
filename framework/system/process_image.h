// The program's own executable and command-line arguments as they were when the process
// started. Both are read once, before main runs: after a self-update has renamed a new file over
// the executable, the system's view of the running image names a deleted file, while the path
// taken here still names the installed (now new) program. Safe for concurrent use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace framework::system {

// The absolute path of the running executable (links resolved); empty when the system did not
// tell it.
const std::filesystem::path& executable_path();

// The arguments the process was started with, without the program name.
const std::vector<std::string>& start_arguments();

}  // namespace framework::system
