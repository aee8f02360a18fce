/*
 * Keeps an unlinked temporary file open by its descriptor, appending at a tracked size and reading
 * by offset. pwrite and pread leave the file offset alone, so appends and reads can be interleaved
 * in any order. A moved-from object holds -1, and its destructor then closes nothing.
 */
#include "framework/system/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "framework/system/error_text.h"

namespace framework::system {

std::expected<ScratchFile, std::string> ScratchFile::create() {
  const char* folder = std::getenv("TMPDIR");
  // A relative or missing TMPDIR falls back to /tmp.
  std::string pattern = (folder != nullptr && folder[0] == '/') ? folder : "/tmp";
  pattern += "/torvi-scratch-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  // Nameless from here on: nothing is left behind, whatever happens to the process.
  ::unlink(pattern.c_str());
  return ScratchFile(fd);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    // This object's own file is closed before it takes over the other's.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> ScratchFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Writing at size_, not at the descriptor's offset, keeps each append at the end; size_ grows
    // by each partial write.
    ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    size_ += static_cast<std::uint64_t>(written);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<std::size_t, std::string> ScratchFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  while (true) {
    ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
}

}  // namespace framework::system
