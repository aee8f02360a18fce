/*
 * Extracts the inline script texts of an HTML page with a small forward scanner, and turns content
 * into policy hash source expressions. script_texts walks the page tag by tag. Comments are jumped
 * over whole. Start tags have their name lowercased and their attributes passed by
 * skip_attributes. For script and the listed raw-text elements, find_end_tag locates the closing
 * tag so that nothing inside is read as markup. Only script bodies are kept, with their line
 * breaks rewritten by normalize_newlines.
 */
#include "tools/asset-generator/html_scripts.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "framework/base/ascii.h"

namespace asset_generator {
namespace {

// Elements whose content the HTML parser reads as text up to their own end tag.
constexpr std::array<std::string_view, 8> k_raw_text_elements = {"style",   "textarea", "title",    "xmp",
                                                                  "iframe", "noembed",  "noframes", "noscript"};

// These are the five HTML whitespace characters; vertical tab is not among them.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return framework::ascii::is_alpha(c); }
char lower(char c) { return framework::ascii::to_lower(c); }

// Position of the first "</name" (any case) at or after `from` that a space, "/" or ">" (or the
// end of the input) follows; npos when there is none.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
  // Only the input side is lowercased, so `name` must already be lowercase. For example, "script"
  // matches "</SCRIPT>" and "</script\n" but not "</scripts".
  for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 1)) {
    const std::size_t after = i + 2 + name.size();
    // If the name would run past the end here, it cannot fit after any later "</" either, so the
    // search stops.
    if (after > html.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = lower(html[i + 2 + k]) == name[k];
    if (same && (after == html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>')) return i;
  }
  return std::string_view::npos;
}

// Skips the attributes of a start tag whose name ends at `i`; returns the position just past its
// ">", or npos when the tag is never closed. Quotes count only around attribute values.
std::size_t skip_attributes(std::string_view html, std::size_t i) {
  const std::size_t n = html.size();
  while (i < n) {
    while (i < n && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= n) break;
    if (html[i] == '>') return i + 1;
    // The attribute's name: a leading "=" belongs to it.
    ++i;
    while (i < n && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
    while (i < n && is_space(html[i])) ++i;
    // An attribute without "=" has no value, and the loop goes on to the next name.
    if (i < n && html[i] == '=') {
      ++i;
      while (i < n && is_space(html[i])) ++i;
      // A quoted value runs to the next quote of the same kind, so a ">" inside it does not end
      // the tag. For example, `<a title="x>y">` ends only after the final ">".
      if (i < n && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        // An unclosed quote means the tag is never closed.
        if (close == std::string_view::npos) return std::string_view::npos;
        i = close + 1;
      } else {
        while (i < n && !is_space(html[i]) && html[i] != '>') ++i;
      }
    }
  }
  // Reached when the input ends inside the tag.
  return std::string_view::npos;
}

// A "\r" followed by "\n" yields a single "\n". For example, "a\r\nb\rc" becomes "a\nb\nc".
std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> script_texts(std::string_view html) {
  std::vector<std::string> scripts;
  const std::size_t n = html.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t open = html.find('<', i);
    if (open == std::string_view::npos) break;
    // An unclosed comment ends the scan, so any script after it is not reported.
    if (html.substr(open, 4) == "<!--") {
      const std::size_t close = html.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    // A "<" not followed by a letter is passed over as text, and scanning resumes just after it.
    // Examples are "</div>", "<!DOCTYPE" and "a < b".
    if (open + 1 >= n || !is_alpha(html[open + 1])) {
      i = open + 1;
      continue;
    }
    std::size_t name_end = open + 1;
    std::string name;
    // The name ends at whitespace, "/" or ">". If it runs to the end of input, skip_attributes
    // returns npos.
    while (name_end < n && !is_space(html[name_end]) && html[name_end] != '/' && html[name_end] != '>') {
      name += lower(html[name_end++]);
    }
    const std::size_t content = skip_attributes(html, name_end);
    // An unclosed start tag ends the scan.
    if (content == std::string_view::npos) break;

    const bool is_script = name == "script";
    const bool is_raw = is_script || std::find(k_raw_text_elements.begin(), k_raw_text_elements.end(), name) !=
                                         k_raw_text_elements.end();
    // An ordinary element's content is markup, so scanning resumes just after its start tag.
    if (!is_raw) {
      i = content;
      continue;
    }
    const std::size_t end = find_end_tag(html, name, content);
    // A raw-text element without an end tag runs to the end of input. For a script, that whole
    // tail becomes its text.
    const std::size_t text_end = end == std::string_view::npos ? n : end;
    if (is_script) scripts.push_back(normalize_newlines(html.substr(content, text_end - content)));
    // The scan resumes at "</name". On the next pass this is not taken as a start tag, because "/"
    // is not a letter.
    i = text_end;
  }
  return scripts;
}

std::string sha256_source_expression(std::span<const std::uint8_t> content) {
  // The buffer holds the largest digest OpenSSL can produce, and digest_size reports how much was
  // written.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  if (EVP_Digest(content.data(), content.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) != 1) {
    // This throws instead of returning an error; main's catch turns it into the tool's failure
    // message.
    throw std::runtime_error("SHA-256 failed");
  }
  // EVP_EncodeBlock also writes a terminating NUL, which is why there is the extra byte. A 32-byte
  // SHA-256 digest encodes to 4*((32+2)/3) = 44 characters, ending in one "=".
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

// Hashes the same bytes as the span overload, reinterpreted without copying.
std::string sha256_source_expression(std::string_view content) {
  return sha256_source_expression(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

}  // namespace asset_generator
