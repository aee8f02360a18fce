// Windowed reads over an archive file: one large buffer is refilled as reads move through the
// file, so neighbouring headers and entry data cost one system call and memory use stays fixed
// whatever the archive's size. Not thread-safe: one caller at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/archive/file_io.h"

namespace launcher::archive {

class ArchiveSource {
 public:
  // Large enough for any fixed header plus a 16-bit name and extra field.
  static constexpr std::size_t k_window_size = 256 * 1024;

  // Takes over `file`; fails with the system's text when its size cannot be known.
  static std::expected<ArchiveSource, std::string> open(InputFile file);

  std::uint64_t size() const { return size_; }

  // Up to `max` bytes at `offset`, served from the window. Fewer come back only when the window
  // or the file ends first; none at or past the end of the file. The span lives until the next
  // call.
  std::expected<std::span<const std::uint8_t>, std::string> view(std::uint64_t offset, std::size_t max);

  // Exactly `count` bytes (count <= k_window_size) at `offset`; "failed to fill whole buffer"
  // when the file ends first. The span lives until the next call.
  std::expected<std::span<const std::uint8_t>, std::string> read_exact(std::uint64_t offset,
                                                                       std::size_t count);

 private:
  ArchiveSource(InputFile file, std::uint64_t size);
  std::expected<void, std::string> fill(std::uint64_t offset);

  InputFile file_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_length_ = 0;
};

}  // namespace launcher::archive
