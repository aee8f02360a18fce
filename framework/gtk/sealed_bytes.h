// Byte bodies of the page channel as sealed memory files: the sender writes the bytes into a new
// memory file once and seals it against any change of size or content, and the receiver reads
// them out once. A large message through the web engine's IPC is copied several times into fresh
// memory; a file descriptor passed with the message is not. POSIX only; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace framework::gtk {

// A new memory file holding `bytes`, sealed; the caller owns the descriptor. The error is the
// system's text.
std::expected<int, std::string> make_sealed_bytes(std::span<const std::uint8_t> bytes);

// The largest byte body the channel carries (the page moves the game in 1 MiB chunks).
inline constexpr std::uint64_t k_max_sealed_bytes = std::uint64_t{1} << 30;

// Checks that `fd` is a memory file sealed against shrinking, growing and writing whose size is
// exactly the `announced` one and at most k_max_sealed_bytes, before anything is allocated for
// it; the answer is that size. `fd` stays open.
std::expected<std::size_t, std::string> check_sealed_bytes(int fd, std::uint64_t announced);

// Reads a checked file of `size` bytes into `out`, which holds that many. `fd` stays open.
std::expected<void, std::string> read_sealed_bytes(int fd, std::size_t size, std::uint8_t* out);

}  // namespace framework::gtk
