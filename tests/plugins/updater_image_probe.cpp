// A small program for the process-image test: prints what it was started as, replaces its own
// executable the way a self-update does, and prints again. Output, one item per line:
// "path=<executable_path()>", "arg=<argument>" for each argument, then after the replacement
// "path=<executable_path()>" and "proc=<the system's link to the running image>".
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/system/process_image.h"

int main() {
  namespace fs = std::filesystem;
  const fs::path& path = framework::system::executable_path();
  std::printf("path=%s\n", path.c_str());
  for (const auto& argument : framework::system::start_arguments()) std::printf("arg=%s\n", argument.c_str());
  fs::path replacement = path.string() + ".new";
  fs::copy_file(path, replacement, fs::copy_options::overwrite_existing);
  fs::rename(replacement, path);
  std::printf("path=%s\n", framework::system::executable_path().c_str());
  std::printf("proc=%s\n", fs::read_symlink("/proc/self/exe").c_str());
  return 0;
}
