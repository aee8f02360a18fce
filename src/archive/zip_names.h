// Entry names: turning the stored bytes into text and deciding where an entry may land inside
// the destination folder. Pure functions; safe for concurrent use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace launcher::archive {

// The name as UTF-8 text: read as UTF-8 when the entry's flag says so (every malformed sequence
// becomes U+FFFD), otherwise as code page 437.
std::string decode_entry_name(std::span<const std::uint8_t> raw, bool utf8_flag);

// The entry's place relative to the destination: its components joined by "/", with "." and
// ".." resolved. Both "/" and "\" separate components, as they do on Windows, so the place is
// the same on every system. Empty (std::nullopt) when the name contains NUL, begins with a root,
// a drive or a share, or climbs above the destination at any point.
std::optional<std::string> enclosed_path(std::string_view name);

}  // namespace launcher::archive
