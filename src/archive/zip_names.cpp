/*
 * Turns a Zip entry's stored name bytes into UTF-8 text and reduces that text to a path that must
 * stay inside the destination. decode_entry_name picks one of two decoders by the entry's UTF-8
 * flag, and both emit through append_utf8, except where a validated multi-byte sequence is copied
 * as it stands. enclosed_path works on the decoded text on its own: it refuses absolute forms
 * first, then walks the components with a stack that ".." pops.
 */
#include "src/archive/zip_names.h"

#include <array>
#include <vector>

namespace launcher::archive {

namespace {

// Code page 437's upper half (0x80..0xFF); the lower half is ASCII.
constexpr std::array<char32_t, 128> k_cp437_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,};

constexpr char32_t k_replacement = 0xFFFD;

// Chooses 1 to 4 bytes by the code point's range; for example U+00E9 (below 0x800) becomes
// 0xC0|(0xE9>>6)=0xC3 then 0x80|(0xE9&0x3F)=0xA9. Surrogates and values above U+10FFFF are not
// checked, and the callers here pass only bytes below 0x80, table values or U+FFFD.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_cp437(std::span<const std::uint8_t> raw) {
  std::string out;
  out.reserve(raw.size());
  // Each byte yields exactly one code point, so this never fails. The reserve is exact for
  // all-ASCII names, while upper-half bytes grow to two or three bytes each.
  for (const std::uint8_t b : raw) append_utf8(out, b < 0x80 ? char32_t{b} : k_cp437_upper[b - 0x80]);
  return out;
}

// Copies well-formed UTF-8 and puts one U+FFFD in place of each maximal ill-formed part, the
// substitution Unicode recommends, so that one bad byte never swallows the good ones after it.
std::string decode_utf8_lossy(std::span<const std::uint8_t> raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::uint8_t lead = raw[i];
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The lead byte fixes the length and narrows only the first continuation byte's range. E0
    // needs A0..BF, which rules out overlong forms; ED stops at 9F, which excludes surrogates; F0
    // needs 90 and up and F4 stops at 8F, which keeps the result within U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Leads C0, C1, F5..FF and stray continuation bytes 80..BF leave length 0, and each is a
    // one-byte ill-formed part.
    if (length == 0) {
      append_utf8(out, k_replacement);
      ++i;
      continue;
    }
    // Counts the lead plus each continuation byte that is in range, stopping at the first one that
    // is not or at the end of the input.
    std::size_t good = 1;
    while (good < length && i + good < raw.size()) {
      const std::uint8_t b = raw[i + good];
      const std::uint8_t min = good == 1 ? low : std::uint8_t{0x80};
      const std::uint8_t max = good == 1 ? high : std::uint8_t{0xBF};
      if (b < min || b > max) break;
      ++good;
    }
    if (good == length) {
      out.append(reinterpret_cast<const char*>(raw.data() + i), length);
    } else {
      append_utf8(out, k_replacement);
    }
    // Advancing by good rather than length lets the offending byte be read again as a new lead.
    // For example E2 82 41 gives one U+FFFD for E2 82, then "A". A truncated sequence at the end
    // also becomes a single U+FFFD.
    i += good;
  }
  return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string decode_entry_name(std::span<const std::uint8_t> raw, bool utf8_flag) {
  return utf8_flag ? decode_utf8_lossy(raw) : decode_cp437(raw);
}

std::optional<std::string> enclosed_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // A root ("/x", "\x") or a network share ("\\server\share") begins with a separator.
  if (!name.empty() && is_separator(name.front())) return std::nullopt;
  // A drive ("C:", "C:x") is a prefix, wherever the rest of the name goes.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;

  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The <= lets the loop see the part after the last separator, even an empty one. For example
  // "a/./b/../c" keeps a, skips ".", keeps b, pops b, keeps c and gives "a/c".
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      // "a/../../x" fails at its second "..", even though a later part could have gone back down.
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = end + 1;
  }

  // "", "." and "a/.." all give an engaged empty string, which is distinct from std::nullopt.
  std::string path;
  for (const std::string_view part : kept) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

}  // namespace launcher::archive
