/*
 * Writes a JavaScript program to a temporary file, runs it with node and captures its standard
 * output, treating a failed start or a non-zero exit as no result.
 */
#include "tests/support/node_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace torvi::testing {

// system returns 0 only when node started and exited with status 0.
bool node_available() { return std::system("node --version > /dev/null 2>&1") == 0; }

std::optional<std::string> run_node(const std::string& program) {
  std::random_device random;
  // A random number in the name keeps concurrent runs from sharing a file.
  auto file = std::filesystem::temp_directory_path() / ("torvi-node-" + std::to_string(random()) + ".js");
  {
    std::ofstream out(file);
    out << program;
  }
  std::string command = "node " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int status = ::pclose(pipe);
  // The file is removed whether or not node succeeded.
  std::filesystem::remove(file);
  if (status != 0) return std::nullopt;
  return output;
}

}  // namespace torvi::testing
