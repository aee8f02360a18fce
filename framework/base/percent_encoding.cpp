/*
 * Both decoders read escapes through one helper that checks for "%" plus two hex digits. The
 * lenient decoder copies a malformed escape through as it stands, while the strict one rejects the
 * whole text.
 */
#include "framework/base/percent_encoding.h"

namespace framework {
namespace {

// The byte of an escape starting at `at` ("%" and two digits), or -1.
int escaped_byte(std::string_view text, std::size_t at) {
  // The check at + 2 >= size refuses an escape that would run past the end, such as "%4" at the
  // end of the text.
  if (text[at] != '%' || at + 2 >= text.size()) return -1;
  int high = hex_digit_value(text[at + 1]);
  int low = hex_digit_value(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (int byte = escaped_byte(text, i); byte >= 0) {
      out.push_back(static_cast<char>(byte));
      // Skips the two digits so they are not read again, so "%2541" decodes once to "%41", not to
      // "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    int byte = escaped_byte(text, i);
    if (byte < 0) return std::nullopt;
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return out;
}

}  // namespace framework
