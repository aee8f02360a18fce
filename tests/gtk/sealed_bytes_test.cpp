// Byte bodies of the page channel as sealed memory files: what one side writes the other reads
// back exactly, and a file the receiver cannot trust (unsealed, another size, too large, not a
// memory file) is refused before anything is allocated for it or read.
#include "framework/gtk/sealed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using framework::gtk::check_sealed_bytes;
using framework::gtk::make_sealed_bytes;
using framework::gtk::read_sealed_bytes;

TEST(SealedBytes, RoundTripsEveryByteValueAndEmptyBodies) {
  std::vector<std::uint8_t> every(3 * 256 + 1);
  std::iota(every.begin(), every.end(), 0);  // wraps: every byte value, three times over
  for (const auto& body : {every, std::vector<std::uint8_t>{}}) {
    auto fd = make_sealed_bytes(body);
    ASSERT_TRUE(fd.has_value()) << fd.error();
    auto size = check_sealed_bytes(*fd, body.size());
    ASSERT_TRUE(size.has_value()) << size.error();
    std::vector<std::uint8_t> out(*size);
    auto read = read_sealed_bytes(*fd, *size, out.data());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(out, body);
    // Sealed: neither the sender nor anyone holding the descriptor can change it any more.
    EXPECT_EQ(::write(*fd, "x", 1), -1);
    EXPECT_NE(::ftruncate(*fd, static_cast<off_t>(body.size() + 1)), 0);
    ::close(*fd);
  }
}

int unsealed_memory_file(const std::string& text) {
  int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  return fd;
}

TEST(SealedBytes, UntrustworthyFilesAreRefused) {
  char path[] = "/tmp/sealed-bytes-test-XXXXXX";
  struct Case {
    std::string what;
    std::function<int()> open;
    std::uint64_t size;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a memory file without seals", [] { return unsealed_memory_file("abc"); }, 3, "the byte body is not sealed"},
      {"sealed against growing only", [] {
         int fd = unsealed_memory_file("abc");
         ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW);
         return fd;
       }, 3, "the byte body is not sealed"},
      {"a larger size announced", [] { return *make_sealed_bytes(std::vector<std::uint8_t>(3, 'a')); }, 4,
       "the byte body's size is not the size announced"},
      {"a smaller size announced", [] { return *make_sealed_bytes(std::vector<std::uint8_t>(3, 'a')); }, 2,
       "the byte body's size is not the size announced"},
      {"a regular file", [&] { return ::mkstemp(path); }, 0, "fcntl: Invalid argument"},
      // Announced honestly, but sparse: it would cost nothing to send and a gigabyte to take in.
      {"larger than the channel carries", [] {
         int fd = unsealed_memory_file("");
         EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(framework::gtk::k_max_sealed_bytes + 1)), 0);
         ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
         return fd;
       }, framework::gtk::k_max_sealed_bytes + 1, "the byte body is larger than the channel carries"},
  };
  for (const auto& c : cases) {
    int fd = c.open();
    ASSERT_GE(fd, 0) << c.what;
    auto size = check_sealed_bytes(fd, c.size);
    ASSERT_FALSE(size.has_value()) << c.what;
    EXPECT_EQ(size.error(), c.error) << c.what;
    ::close(fd);
  }
  ::unlink(path);
}

}  // namespace
