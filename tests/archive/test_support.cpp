/*
 * Provides the shared test plumbing: a scratch folder tied to an object's lifetime, wrappers that
 * run /bin/sh commands for their exit status or their output, whole-file reads and writes, and
 * short descriptions of contents and of whole trees. snapshot builds its map from lstat, read_file
 * and fingerprint, and the ScratchDir destructor calls run_shell with shell_quoted before deleting
 * anything.
 */
#include "tests/archive/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace archive_test {

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "archive-test.XXXXXX").string();
  // mkdtemp rewrites the XXXXXX of the buffer in place, so afterwards the string holds the created
  // folder's name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests leave read-only files and folders behind; make everything removable first.
  run_shell("chmod -R u+rwx " + shell_quoted(path_.string()) + " 2>/dev/null");
  fs::remove_all(path_, ignored);
}

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that could not be started (-1) and one ended by a signal both map to -1; otherwise the
  // result is the exit code, 0 to 255.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string shell_output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return output;
  }
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // pclose gives the wait status, so any nonzero value records a non-fatal failure, and the output
  // read so far is still returned.
  if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command;
  return output;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    // Each quote closes the quoted run, adds an escaped quote and reopens the run: it's becomes
    // 'it'\''s'.
    if (c == '\'') out += "'\\''"; else out += c;
  }
  return out + "'";
}

bool has_tool(const std::string& tool) { return run_shell("command -v " + tool + " >/dev/null 2>&1") == 0; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fingerprint(const std::string& content) {
  if (content.size() <= 64) return content;
  const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size());
  std::ostringstream out;
  out << content.size() << " bytes, crc32 " << std::hex << crc;
  return out.str();
}

std::string same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at);
}

TreeSnapshot snapshot(const fs::path& root) {
  TreeSnapshot tree;
  if (!fs::exists(root)) return tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    struct stat info {};
    // lstat does not follow links, so a link to a file or a folder lands in the "other" branch.
    lstat(item.path().c_str(), &info);
    if (S_ISDIR(info.st_mode)) {
      tree[relative] = "dir";
    } else if (S_ISREG(info.st_mode)) {
      std::ostringstream facts;
      // Masking with 07777 keeps the permission, set-id and sticky bits and prints them in octal:
      // mode 0100644 gives "file 644 " followed by the fingerprint.
      facts << "file " << std::oct << (info.st_mode & 07777) << " " << fingerprint(read_file(item.path().string()));
      tree[relative] = facts.str();
    } else {
      tree[relative] = "other";
    }
  }
  return tree;
}

}  // namespace archive_test
