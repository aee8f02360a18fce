/*
 * Wraps POSIX calls for the file commands and turns each failure into an error text built by
 * failure, which carries the errno value of the failed call. Opens, reads and writes retry when a
 * signal interrupts them, and every descriptor is opened close-on-exec. write_file and OpenFile
 * share the same full-write loop. OpenFile and LineReader each own one descriptor and close it on
 * destruction, and LineReader keeps a buffer of unread bytes between calls to next.
 */
#include "framework/plugins/fs/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "framework/system/error_text.h"

namespace framework::plugins::file_io {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view operation, const fs::path& path, int error) {
  return "failed to " + std::string(operation) + " at path: " + path.string() +
         " with error: " + system::os_error_text(error);
}

// Reads errno when called. A caller that makes another system call first must save errno and use
// the three-argument form, as read_file and make_one_directory do.
std::string failure(std::string_view operation, const fs::path& path) { return failure(operation, path, errno); }

int open_retrying(const fs::path& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of child processes started with exec.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::expected<void, std::string> write_all_fd(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("write to file", path));
    }
    // A short write only advances the span: with 100000 bytes and a first write of 65536, the next
    // write sends the remaining 34464.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Closes once; a failing close of a written file is a failed write (NFS reports late errors).
std::expected<void, std::string> close_written(int fd, const fs::path& path) {
  // EINTR is not retried and counts as success, since retrying close after an interruption can
  // close a descriptor that has already been reused.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(failure("write to file", path));
  return {};
}

std::expected<void, std::string> make_one_directory(const fs::path& path, mode_t mode, bool existing_ok) {
  if (::mkdir(path.c_str(), mode) == 0) return {};
  int error = errno;
  struct stat info {};
  // An existing entry is accepted only if stat, which follows links, reports a directory; a
  // regular file in the way still fails with EEXIST.
  if (existing_ok && error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return std::unexpected(failure("create directory", path, error));
}

}  // namespace

std::expected<void, std::string> write_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                                            const WriteMode& mode) {
  if (mode.append && mode.truncate) {
    return std::unexpected("failed to open file at path: " + path.string() +
                           " with error: the options append and truncate cannot be combined");
  }
  int flags = O_WRONLY;
  if (mode.append) flags |= O_APPEND;
  if (mode.truncate) flags |= O_TRUNC;
  // create_new takes precedence over create; with neither set, a missing file makes open fail.
  if (mode.create_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (mode.create) {
    flags |= O_CREAT;
  }
  // The mode only matters when O_CREAT is set, and the umask reduces it.
  int fd = open_retrying(path, flags, static_cast<mode_t>(mode.mode.value_or(0666)));
  if (fd < 0) return std::unexpected(failure("open file", path));
  auto written = write_all_fd(fd, bytes, path);
  // The write error is returned and the close result ignored, since the write has already failed.
  if (!written) {
    ::close(fd);
    return written;
  }
  return close_written(fd, path);
}

std::expected<Bytes, std::string> read_file(const fs::path& path) {
  int fd = open_retrying(path, O_RDONLY, 0);
  if (fd < 0) return std::unexpected(failure("open file", path));
  Bytes bytes;
  struct stat info {};
  // The size is only a capacity hint. The loop reads until read returns 0, so a file that grows or
  // reports size 0 is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  while (true) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return std::unexpected(failure("read file", path, error));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return bytes;
}

std::expected<bool, std::string> exists(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  // Any other failure, such as permission denied on a parent folder, is an error rather than
  // false.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::unexpected(failure("check existence of path", path));
}

std::expected<void, std::string> make_directory(const fs::path& path, bool recursive,
                                                std::optional<std::uint32_t> mode) {
  auto bits = static_cast<mode_t>(mode.value_or(0777));
  if (!recursive) return make_one_directory(path, bits, false);
  // Each prefix as the system reads it: folding ".." as text first would climb out of a
  // link's target by another way than the system does.
  fs::path built;
  for (const auto& component : path) {
    built /= component;
    // Root, empty (from a trailing slash), "." and ".." components are only appended, not created.
    // For example, "x/../y" creates "x", skips "x/..", then creates "x/../y"; "/a/b" skips "/" and
    // creates "/a" and "/a/b".
    if (component.empty() || component == built.root_path() || component == "." || component == "..") continue;
    auto made = make_one_directory(built, bits, true);
    if (!made) return made;
  }
  return {};
}

std::expected<std::vector<DirEntry>, std::string> read_directory(const fs::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(failure("read directory", path));
  std::vector<DirEntry> entries;
  while (true) {
    // Cleared first because readdir returns null both at the end and on error; only errno tells
    // the two apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      int error = errno;
      ::closedir(dir);
      if (error != 0) return std::unexpected(failure("read directory", path, error));
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry out{name};
    struct stat link_info {};
    const fs::path full = path / name;
    // If lstat fails, the entry is kept with all three flags false.
    if (::lstat(full.c_str(), &link_info) == 0) {
      out.is_symlink = S_ISLNK(link_info.st_mode);
      // A link reports what it points to; a dangling one is neither file nor folder.
      struct stat target = link_info;
      if (!out.is_symlink || ::stat(full.c_str(), &target) == 0) {
        out.is_directory = S_ISDIR(target.st_mode);
        out.is_file = S_ISREG(target.st_mode);
      }
    }
    entries.push_back(std::move(out));
  }
  // Sorted by byte comparison of names, so "B" comes before "a"; the order readdir returned is not
  // kept.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::expected<void, std::string> remove(const fs::path& path, bool recursive) {
  struct stat info {};
  // lstat is used so that a link is removed itself: a link to a folder is not S_ISDIR here and
  // goes to unlink.
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(failure("remove", path));
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(failure("remove file", path));
    return {};
  }
  // rmdir fails on a folder that is not empty.
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return std::unexpected(failure("remove directory", path));
    return {};
  }
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return std::unexpected(failure("remove directory", path, error.value()));
  return {};
}

std::expected<void, std::string> rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected("failed to rename old path: " + from.string() + " to new path: " + to.string() +
                           " with error: " + system::last_os_error_text());
  }
  return {};
}

std::expected<void, std::string> copy_file(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) {
    return std::unexpected("failed to copy file from path: " + from.string() + " to path: " + to.string() +
                           " with error: " + system::os_error_text(error.value()));
  }
  return {};
}

std::expected<void, std::string> truncate(const fs::path& path, std::uint64_t length) {
  // A longer length extends the file with zero bytes; a shorter one cuts it.
  if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) return std::unexpected(failure("truncate file", path));
  return {};
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> OpenFile::write_all(std::span<const std::uint8_t> bytes) {
  return write_all_fd(fd_, bytes, path_);
}

std::expected<void, std::string> OpenFile::truncate(std::uint64_t length) {
  // ftruncate does not move the file position, so a following write_all continues at the old
  // offset.
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return std::unexpected(failure("truncate file", path_));
  return {};
}

std::expected<std::unique_ptr<OpenFile>, std::string> create_file(const fs::path& path) {
  int fd = open_retrying(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return std::unexpected(failure("open file", path));
  return std::make_unique<OpenFile>(fd, path);
}

std::expected<std::unique_ptr<LineReader>, std::string> LineReader::open(const fs::path& path) {
  int fd = open_retrying(path, O_RDONLY, 0);
  if (fd < 0) return std::unexpected(failure("open file", path));
  // Uses new rather than make_unique because the constructor is private.
  return std::unique_ptr<LineReader>(new LineReader(fd, path));
}

LineReader::~LineReader() { ::close(fd_); }

std::expected<std::optional<Bytes>, std::string> LineReader::next() {
  while (true) {
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    auto newline = std::find(begin, buffer_.end(), std::uint8_t('\n'));
    if (newline != buffer_.end() || (eof_ && begin != buffer_.end())) {
      Bytes line(begin, newline);
      // Only one '\r' directly before the newline is removed; a final line without a newline keeps
      // a trailing '\r'.
      if (newline != buffer_.end() && !line.empty() && line.back() == '\r') line.pop_back();
      // Trace of "ab\r\ncd": the first call returns "ab" with start_ at 4. The next finds no
      // newline, erases "ab\r\n", reads 0 bytes, sets eof_ and returns "cd". A third call returns
      // the empty optional. A file ending in "\n" yields no extra empty line.
      start_ = static_cast<std::size_t>(newline - buffer_.begin()) + (newline != buffer_.end() ? 1 : 0);
      return std::optional<Bytes>(std::move(line));
    }
    if (eof_) return std::optional<Bytes>();
    // Drop consumed bytes before reading more, so the buffer holds at most one partial line.
    buffer_.erase(buffer_.begin(), begin);
    start_ = 0;
    std::uint8_t chunk[65536];
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failed read leaves eof_ unset, so a later call reads again.
      return std::unexpected(failure("read file", path_));
    }
    if (got == 0) {
      eof_ = true;
    } else {
      buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
  }
}

}  // namespace framework::plugins::file_io
