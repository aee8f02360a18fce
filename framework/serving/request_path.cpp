/*
 * Reads arbitrary bytes as UTF-8 and turns request text into asset keys. sequence_length measures
 * the bytes at one position against the Unicode well-formed table. utf8_lossy walks the input with
 * it, copying valid sequences and writing one U+FFFD per invalid subpart, and
 * drop_first_code_point uses the same measure to skip one code point. asset_key_for works on text
 * alone and does not use the others.
 */
#include "framework/serving/request_path.h"

namespace framework::serving {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

bool in(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// Length of the valid sequence at the start of `s`, or the length of its maximal invalid subpart
// negated (at least 1), per the well-formed byte sequences table of the Unicode standard.
int sequence_length(const unsigned char* s, std::size_t n) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3, second_low = 0xA0;
  } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3, second_high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4, second_low = 0x90;
  } else if (in(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4, second_high = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    // A truncated sequence counts its present bytes as one invalid subpart: E2 82 at the end of
    // the input gives -2, so both bytes become a single U+FFFD.
    if (static_cast<std::size_t>(k) >= n) return -k;
    const unsigned char low = k == 1 ? second_low : 0x80;
    const unsigned char high = k == 1 ? second_high : 0xBF;
    // E0 80 fails here at k = 1 and returns -1, so only the lead byte is replaced, and 80 is then
    // examined as a lead of its own and replaced too.
    if (!in(s[k], low, high)) return -k;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = sequence_length(s + i, bytes.size() - i);
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out += k_replacement;
      // A negative length is at least 1 in magnitude, so every round advances.
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string_view drop_first_code_point(std::string_view text) {
  if (text.empty()) return text;
  const int length = sequence_length(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // An invalid lead drops a single byte.
  return text.substr(length > 0 ? static_cast<std::size_t>(length) : 1);
}

std::string asset_key_for(std::string_view text) {
  std::string key;
  std::size_t start = 0;
  // The `<=` lets the component after the last separator be handled: "a\./b/" yields "/a/b", and
  // an empty text yields "/".
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace framework::serving
