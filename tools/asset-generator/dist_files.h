// Reads a front end's build output into memory, one entry per regular file, keyed by asset key.
// Build-time only; not thread-aware.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace asset_generator {

struct DistFile {
  std::string key;  // "/" + the path relative to the folder, "/" between components
  std::vector<std::uint8_t> content;
};

// Every regular file below `folder`, sorted by key (byte order) so that the output does not
// depend on the order in which the file system lists entries. Fails with a text naming the
// folder or file that could not be read.
std::expected<std::vector<DistFile>, std::string> read_dist_files(const std::filesystem::path& folder);

// The asset key of `relative`: "/" + its components joined with "/".
std::string asset_key_of(const std::filesystem::path& relative);

}  // namespace asset_generator
