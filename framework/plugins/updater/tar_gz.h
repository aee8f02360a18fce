// Reading one file out of a gzip'd tar archive as a stream, without unpacking the rest to disk
// or holding the archive in memory. Understands ustar and GNU headers, pax size records and
// concatenated gzip members. One thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "framework/system/replace_file.h"

namespace framework::plugins::updater {

// Fills the buffer with the archive's next bytes; gives how many, 0 at its end.
using PieceReader = std::function<std::expected<std::size_t, std::string>(std::span<std::uint8_t> buffer)>;

// Finds the first regular file of the archive whose content begins with `magic` and writes its
// whole content to `write`. Gives false when no member matches; fails with a text that begins
// "damaged update archive: " for an archive that is not a whole gzip'd tar, or with the error of
// `read` or `write`.
std::expected<bool, std::string> copy_first_member_starting_with(const PieceReader& read, std::span<const std::uint8_t> magic,
                                                                 const system::ByteSink& write);

}  // namespace framework::plugins::updater
