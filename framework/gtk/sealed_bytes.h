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

// Checks that `fd` is a memory file sealed against shrinking, growing and writing whose size is
// exactly `size`, and reads it into `out` (which holds `size` bytes). `fd` stays open.
std::expected<void, std::string> read_sealed_bytes(int fd, std::uint64_t size, std::uint8_t* out);

}  // namespace framework::gtk
