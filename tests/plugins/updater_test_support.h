// What the updater's tests share: a scratch folder, running real tools, and minisign key pairs
// made by the minisign tool itself, whose signatures the tests feed to the updater. Test thread
// only.
#pragma once

#include <filesystem>
#include <string>

#include "framework/system/scratch_file.h"
#include <string_view>
#include <vector>

namespace torvi::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// "'...'" for the shell.
std::string shell_quoted(const std::string& text);

struct ToolRun {
  int status = -1;     // the exit code, -1 when the tool did not end normally
  std::string output;  // standard output and standard error
};

// Runs `command` with /bin/sh.
ToolRun run_tool(const std::string& command);

// `size` bytes of a fixed pseudo-random sequence chosen by `seed`.
std::string random_bytes(std::size_t size, unsigned seed);

// A scratch file holding `bytes`, as a finished download.
framework::system::ScratchFile scratch_with(std::string_view bytes);

std::string base64_of(std::string_view bytes);
std::string bytes_of_base64(std::string_view text);

// A key pair made by `minisign -G` without a password, in `folder`.
class MinisignKeyPair {
 public:
  MinisignKeyPair(const std::filesystem::path& folder, const std::string& name);

  const std::filesystem::path& public_key_file() const { return public_key_; }
  // The public-key file as base64, the form of the updater's `pubkey` setting.
  std::string pubkey() const;

  // Signs `file` with `minisign -S` (the legacy form with `legacy`) and gives the signature
  // file as base64, the form of a feed's `signature`.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1700000000\tfile:update") const;

 private:
  std::filesystem::path public_key_;
  std::filesystem::path secret_key_;
};

}  // namespace torvi::testing
