/*
 * Fills 32 bytes from getrandom and returns them as 64 lowercase hex digits. It returns the
 * system's error text when a call fails for any reason other than an interruption.
 */
#include "framework/runtime/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "framework/system/error_text.h"

namespace framework::runtime {

std::expected<std::string, std::string> make_invoke_key() {
  std::uint8_t bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system::last_os_error_text());
    }
    // A short read moves the offset forward, so the next call fills only the remaining bytes.
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t byte : bytes) {
    key.push_back(k_hex[byte >> 4]);
    key.push_back(k_hex[byte & 15]);
  }
  return key;
}

}  // namespace framework::runtime
