#include "src/archive/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "framework/system/error_text.h"

namespace launcher::archive {

namespace {

std::unexpected<std::string> system_error(int code) {
  return std::unexpected(framework::system::os_error_text(code));
}

std::unexpected<std::string> last_system_error() { return system_error(errno); }

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link, FIFO, socket or device: what an extracted file replaces rather than opens.
bool is_replaceable(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// The system reads a path only up to its first NUL, so such a path would name another file.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The folder that holds `path`, ignoring trailing slashes; "" when the path has no folder part.
std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::expected<InputFile, std::string> InputFile::open(const std::string& path) {
  if (holds_nul(path)) return system_error(EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_system_error();
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close_quietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InputFile::~InputFile() { close_quietly(fd_); }

std::expected<std::size_t, std::string> InputFile::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_system_error();
  }
}

std::expected<std::size_t, std::string> InputFile::read_at(std::uint64_t offset,
                                                           std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::expected<std::uint64_t, std::string> InputFile::regular_size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return last_system_error();
  if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<OutputFile, std::string> OutputFile::create(const std::string& path) {
  if (holds_nul(path)) return system_error(EINVAL);
  // Anything but a regular file or a folder is replaced, never opened: a link would send the
  // bytes (or a new file) wherever it points, and opening a FIFO or a device blocks until a
  // reader comes or acts on the device.
  if (is_replaceable(path) && ::unlink(path.c_str()) != 0) return last_system_error();
  // Should one be put there in the meantime: O_NOFOLLOW refuses a link and O_NONBLOCK makes
  // opening a FIFO return at once; the check below refuses what was opened all the same.
  constexpr int k_flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path.c_str(), k_flags, 0666);
  if (fd < 0) return last_system_error();
  OutputFile file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_system_error();
  if (!S_ISREG(info.st_mode)) return system_error(EEXIST);
  // Truncated only now that it is known to be a regular file.
  if (::ftruncate(fd, 0) != 0) return last_system_error();
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close_quietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() { close_quietly(fd_); }

std::expected<void, std::string> OutputFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

unsigned process_umask() {
  // The kernel shows the mask in the process's status; umask(2) could only read it by setting
  // it, which other threads creating files at that moment would feel.
  constexpr unsigned k_strictest = 077;
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return k_strictest;
  unsigned mask = k_strictest;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  }
  std::fclose(status);
  return mask & 0777;
}

std::expected<void, std::string> OutputFile::set_permissions(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0) return last_system_error();
  return {};
}

std::expected<void, std::string> OutputFile::close() {
  const int fd = std::exchange(fd_, -1);
  // The descriptor is gone after close(2) whatever it returns, so EINTR is not retried.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return last_system_error();
  return {};
}

std::expected<void, std::string> create_folder_all(const std::string& path) {
  if (holds_nul(path)) return system_error(EINVAL);
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_of(path);
    if (parent != path) {
      if (auto made = create_folder_all(parent); !made) return made;
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      error = errno;
    }
  }
  // Another entry (or another process) may have made it meanwhile; only a folder will do.
  if (error == EEXIST && is_folder(path)) return {};
  return system_error(error);
}

std::expected<void, std::string> create_plain_folder(const std::string& path) {
  if (holds_nul(path)) return system_error(EINVAL);
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int error = errno;
  if (error != EEXIST) return system_error(error);
  // lstat, not stat: a link to a folder must not pass for one.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_system_error();
  if (S_ISDIR(info.st_mode)) return {};
  return system_error(S_ISLNK(info.st_mode) ? ELOOP : EEXIST);
}

std::expected<void, std::string> remove_file(const std::string& path) {
  if (holds_nul(path)) return system_error(EINVAL);
  // unlink(2) rather than remove(3): remove would take an empty folder away too.
  if (::unlink(path.c_str()) != 0) return last_system_error();
  return {};
}

}  // namespace launcher::archive
