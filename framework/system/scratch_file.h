// A private scratch file without a name, for data too large to keep in memory (a download being
// verified): it lies in the temporary folder, no other process can open it by a path, and it
// vanishes with its object, even when the process dies. One thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace framework::system {

class ScratchFile {
 public:
  // A new empty file in $TMPDIR (or /tmp); fails with the system's error text.
  static std::expected<ScratchFile, std::string> create();

  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }

  // Reads into `buffer` from `offset`; gives the number of bytes read, 0 at the end.
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

 private:
  explicit ScratchFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace framework::system
