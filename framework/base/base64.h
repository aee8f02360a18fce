// Base64 (the standard alphabet with "=" padding) for byte payloads that travel as text between
// the page and the host. The decoder takes only the canonical form that the encoder (and a
// page's btoa) writes, so every byte string has exactly one accepted spelling. Pure functions;
// safe for concurrent use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes, or nothing when `text` is not canonical base64: a length that is not a multiple of
// four, a character outside the alphabet (blanks and line breaks included), "=" anywhere but as
// one or two final characters, or set bits that the padding leaves unused.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace framework
