/*
 * Passes byte bodies as sealed memfd files. make_sealed_bytes writes and seals a new one.
 * check_sealed_bytes verifies a received one's seals, type and size before anything is allocated,
 * and read_sealed_bytes then copies it out.
 */
#include "framework/gtk/sealed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace framework::gtk {
namespace {

// Our own texts: the web process has no copy of the host's error translation.
std::string system_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Without all three, a sender could still change the file's length or content after the receiver's
// check.
constexpr int k_required_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

std::expected<int, std::string> make_sealed_bytes(std::span<const std::uint8_t> bytes) {
  int fd = ::memfd_create("torvi-page-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::unexpected(system_text("memfd_create"));
  // The error text is built before close, which could change errno.
  auto fail = [fd](const char* what) {
    std::string text = system_text(what);
    ::close(fd);
    return std::unexpected(text);
  };
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin.
    if (written <= 0) return fail("write");
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  // F_SEAL_SEAL also freezes the set of seals itself.
  if (::fcntl(fd, F_ADD_SEALS, k_required_seals | F_SEAL_SEAL) != 0) return fail("fcntl");
  return fd;
}

std::expected<std::size_t, std::string> check_sealed_bytes(int fd, std::uint64_t announced) {
  // Sealed first, measured second: the size cannot change between the check and the read.
  int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0) return std::unexpected(system_text("fcntl"));
  if ((seals & k_required_seals) != k_required_seals) return std::unexpected("the byte body is not sealed");
  struct stat status{};
  if (::fstat(fd, &status) != 0) return std::unexpected(system_text("fstat"));
  // Traced: an announced size of 5 with a 4-byte file is refused here.
  if (!S_ISREG(status.st_mode) || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) != announced) {
    return std::unexpected("the byte body's size is not the size announced");
  }
  if (announced > k_max_sealed_bytes) return std::unexpected("the byte body is larger than the channel carries");
  return static_cast<std::size_t>(announced);
}

std::expected<void, std::string> read_sealed_bytes(int fd, std::size_t size, std::uint8_t* out) {
  std::size_t done = 0;
  while (done < size) {
    // Reading at offset done does not depend on the file's current position.
    ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(system_text("pread"));
    if (got == 0) return std::unexpected("the byte body ended early");
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace framework::gtk
