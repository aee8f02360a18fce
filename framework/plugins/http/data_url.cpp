/*
 * Answers a "data:" URL from its own text, with no network. answer_data_url splits the URL at its
 * first ":" and then at the first "," after it, percent-decodes the data part, and reads the
 * media-type part to decide whether that data is base64, which base64_decode turns into bytes.
 * Nothing is kept between calls.
 */
#include "framework/plugins/http/data_url.h"

#include <cctype>

#include "framework/base/ascii.h"
#include "framework/base/percent_encoding.h"

namespace framework::plugins::http {
namespace {

constexpr char k_invalid[] = "invalid data URL";

// One base64 digit's 6-bit value, or -1 for any other character, '=' included, so a padding sign
// left inside the text fails the decode.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Forgiving base64 as browsers read data URLs: ASCII blanks ignored, padding optional.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (!ascii::is_space(c)) digits.push_back(c);
  }
  // At most two trailing "=" go: "QUI=" becomes "QUI", and "QQ==" loses one here (4 digits) and
  // one on the next line (3 digits). A length of 1 mod 4 holds only 6 bits, too few for a byte.
  if (digits.size() % 4 == 0 && !digits.empty() && digits.back() == '=') digits.pop_back();
  if (digits.size() % 4 == 3 && !digits.empty() && digits.back() == '=') digits.pop_back();
  if (digits.size() % 4 == 1) return std::unexpected(k_invalid);
  std::vector<std::uint8_t> out;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (char c : digits) {
    int value = base64_value(c);
    if (value < 0) return std::unexpected(k_invalid);
    // Each time 8 bits wait, the top 8 become a byte. "QQ" is 16 and 16: 6 bits, then 1040 with 12
    // bits, giving (1040 >> 4) & 0xFF = 65 with 4 bits left, which are dropped at the end.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  while (!text.empty() && ascii::is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii::is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool ends_with_base64(std::string_view meta) {
  auto semicolon = meta.rfind(';');
  if (semicolon == std::string_view::npos) return false;
  std::string tail = trim(meta.substr(semicolon + 1));
  tail = ascii::lowered(tail);
  return tail == "base64";
}

}  // namespace

std::expected<FetchResponse, std::string> answer_data_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::unexpected(k_invalid);
  std::string_view rest = url.substr(colon + 1);
  // The fragment is cut before the comma search, so text after "#" never reaches the body.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  auto comma = rest.find(',');
  if (comma == std::string_view::npos) return std::unexpected(k_invalid);
  std::string_view meta = rest.substr(0, comma);
  // Percent-decoding runs before any base64 step, so an escaped digit still counts as a digit.
  std::string data = percent_decode(rest.substr(comma + 1));

  bool base64 = ends_with_base64(meta);
  if (base64) meta = meta.substr(0, meta.rfind(';'));
  std::string mime = trim(meta);
  // A missing type before parameters becomes "text/plain": ";charset=utf-8" gives
  // "text/plain;charset=utf-8".
  if (mime.empty() || mime.front() == ';') mime = "text/plain" + (mime.empty() ? ";charset=US-ASCII" : mime);

  FetchResponse response;
  response.status = 200;
  response.status_text = "OK";
  response.url = std::string(url);
  response.headers.emplace_back("content-type", mime);
  if (base64) {
    auto bytes = base64_decode(data);
    if (!bytes) return std::unexpected(bytes.error());
    response.body = std::move(*bytes);
  } else {
    response.body.assign(data.begin(), data.end());
  }
  return response;
}

}  // namespace framework::plugins::http
