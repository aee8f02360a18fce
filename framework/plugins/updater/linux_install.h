// Installing a verified update on Linux: the download is the launcher's executable, or a gzip'd
// tar holding it, and takes the running executable's place in one atomic step. Runs on a worker;
// safe for concurrent use on different targets.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "framework/system/scratch_file.h"

namespace framework::plugins::updater {

enum class LinuxUpdateKind {
  Executable,  // an ELF file
  TarGz,       // a gzip stream; the launcher is the archive's first regular ELF file
};

// The kind by the download's first bytes; any other start fails with k_invalid_binary_format.
std::expected<LinuxUpdateKind, std::string> linux_update_kind(std::span<const std::uint8_t> first_bytes);

// Writes the new launcher beside `executable` (made 0755 and synced), renames it over
// `executable` and syncs the folder. Fails with k_invalid_binary_format or k_binary_not_found
// for a download that holds no launcher, and with the system's text when the folder cannot be
// written (a system-wide install); on every failure `executable` is left as it was.
std::expected<void, std::string> install_on_linux(const system::ScratchFile& download,
                                                  const std::filesystem::path& executable);

}  // namespace framework::plugins::updater
