/*
 * Encodes bytes three at a time into four alphabet characters and pads a short last group with
 * "=". Decoding maps each character through a 256-entry reverse table built at compile time,
 * rebuilds 24-bit groups and rejects non-canonical input.
 */
#include "framework/base/base64.h"

#include <array>

namespace framework {
namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t k_not_base64 = -1;

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  values.fill(k_not_base64);
  // Each alphabet character's entry becomes its 6-bit value; every other byte keeps k_not_base64.
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(k_alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}

constexpr std::array<std::int8_t, 256> k_values = make_values();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Four characters for each group of three that has started, so 4 bytes reserve 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += k_alphabet[(group >> shift) & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text += k_alphabet[(group >> 18) & 63];
    text += k_alphabet[(group >> 12) & 63];
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    text += left == 2 ? k_alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Only the final one or two characters count as padding. An earlier "=" has no table value and
  // fails in the loop below, so "A=B=" is refused.
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  const std::size_t data_length = text.size() - padding;
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < data_length; ++i) {
    const std::int8_t value = k_values[static_cast<unsigned char>(text[i])];
    if (value == k_not_base64) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    // After every fourth character the 24-bit group splits into three bytes.
    if (i % 4 == 3) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
    }
  }
  // The last group: two characters carry one byte (4 bits unused), three carry two (2 unused).
  if (padding == 2) {
    // Two data characters hold 12 bits: the top 8 are the byte and the low 4 must be zero. "QQ=="
    // gives group 0x410, and so the byte 0x41.
    if ((group & 0xF) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (padding == 1) {
    // Three data characters hold 18 bits: two bytes, and the low 2 bits must be zero.
    if ((group & 0x3) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return bytes;
}

}  // namespace framework
