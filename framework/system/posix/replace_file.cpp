/*
 * Writes the replacement into a temporary sibling and renames it over the target. PendingFile owns
 * the temporary's descriptor and name, so each early return closes and unlinks it. The steps run
 * in a fixed order: produce, set the mode, fsync, close, rename, then sync the folder so that the
 * rename itself is durable.
 */
#include "framework/system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/system/error_text.h"

namespace framework::system {
namespace {

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A short write resumes from the unwritten remainder; EINTR repeats the same write.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// The temporary file until it has been renamed into place: removed when anything fails.
class PendingFile {
 public:
  PendingFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  std::expected<void, std::string> close() {
    int fd = fd_;
    // Clearing fd_ first keeps the destructor from closing the descriptor again, whatever close
    // returns.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error_text());
    return {};
  }
  // After the rename the temporary name no longer denotes this file, so the destructor must not
  // unlink it.
  void placed() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  int result = ::fsync(fd);
  // errno is saved before close, which may overwrite it.
  int error = errno;
  ::close(fd);
  if (result != 0) return std::unexpected(os_error_text(error));
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target, unsigned mode,
                                              const ContentProducer& produce) {
  if (target.native().find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  std::filesystem::path folder = target.parent_path();
  // A bare file name has an empty parent; "." keeps the temporary beside the target.
  if (folder.empty()) folder = ".";
  // Hidden, and unmistakably ours, should a crash leave it behind.
  std::string pattern = (folder / (std::string(".") + target.filename().c_str() + ".new-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  PendingFile pending(fd, pattern);

  ByteSink sink = [fd](std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); };
  if (auto produced = produce(sink); !produced) return std::unexpected(produced.error());
  // mkostemp creates the file with owner-only permissions, so the mode is set before the rename
  // makes the file visible under the target's name.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return std::unexpected(last_os_error_text());
  // The data reaches storage before the name points at it.
  if (::fsync(fd) != 0) return std::unexpected(last_os_error_text());
  if (auto closed = pending.close(); !closed) return closed;
  if (::rename(pending.path().c_str(), target.c_str()) != 0) return std::unexpected(last_os_error_text());
  pending.placed();
  return sync_folder(folder);
}

}  // namespace framework::system
