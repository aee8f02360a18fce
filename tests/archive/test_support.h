// Helpers shared by the archive tests: scratch folders, running the independent tools that make
// archives and act as oracles, and snapshots of extracted trees. Not thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace archive_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  fs::path path_;
};

// Runs `command` with /bin/sh; returns its exit status (-1 when it did not exit normally).
int run_shell(const std::string& command);

// Runs `command` with /bin/sh and returns its standard output; a failure of the command fails
// the current test.
std::string shell_output(const std::string& command);

// Quotes `text` for /bin/sh.
std::string shell_quoted(const std::string& text);

// True when `tool` is on the PATH; tests that need an absent oracle fail with its name.
bool has_tool(const std::string& tool);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Short contents as they are; longer ones as their size and CRC-32, so that a failing
// comparison of large files stays small (gtest diffs strings at quadratic cost).
std::string fingerprint(const std::string& content);

// What a tree holds, by relative path: "dir", "file <mode> <fingerprint>" or "other".
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot(const fs::path& root);

// Empty when `actual` equals `expected`, otherwise where they first differ; for large contents,
// used as EXPECT_EQ(same_bytes(a, b), "").
std::string same_bytes(const std::string& actual, const std::string& expected);

}  // namespace archive_test
