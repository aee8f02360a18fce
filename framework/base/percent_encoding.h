// Percent-decoding ("%41" -> "A") as addresses and request headers use it. Pure functions; safe
// for concurrent use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framework {

// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// Each "%" followed by two hexadecimal digits becomes the byte they give; any other "%" stays
// as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

// As percent_decode, but a "%" without two hexadecimal digits after it makes the whole text
// invalid (the inverse of a page's encodeURIComponent).
std::optional<std::string> percent_decode_strict(std::string_view text);

}  // namespace framework
