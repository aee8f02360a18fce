// Text steps that turn a request path into asset keys: percent-decoding, lossy UTF-8 reading and
// the key rule. Pure; safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace framework::serving {

// `bytes` read as UTF-8, each maximal invalid subpart replaced by U+FFFD (the Unicode
// standard's recommended practice), so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// `text` without its first code point; `text` must be valid UTF-8.
std::string_view drop_first_code_point(std::string_view text);

// The asset key of a text: components split at "/" and "\", empty and "." components dropped,
// ".." kept, joined behind a leading "/" ("/" alone when nothing is left).
std::string asset_key_for(std::string_view text);

}  // namespace framework::serving
