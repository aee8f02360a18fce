/*
 * Guesses a body's media type. sniff tries the signature table in order, then HTML openers, an XML
 * declaration and a "#!" line. content_type_for takes a sniffed type unless the path ends in
 * ".svg", and otherwise looks the path's extension up in a fixed table whose misses give
 * "text/html".
 */
#include "framework/serving/content_type.h"

#include <array>
#include <cctype>
#include <optional>

namespace framework::serving {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool has_prefix_at(Bytes body, std::size_t offset, std::string_view magic) {
  // A body shorter than the offset plus the magic never matches, so short bodies fall through to
  // the text checks.
  if (body.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (body[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

struct Signature {
  std::size_t offset;
  std::string_view magic;  // compared byte for byte
  std::string_view type;
  // An entry with an empty second_magic needs only its first part.
  std::size_t second_offset = 0;  // a second fixed part, e.g. the form type inside a RIFF header
  std::string_view second_magic = {};
};

using namespace std::string_view_literals;

// Binary kinds; each magic is long or distinctive enough not to match ordinary text.
constexpr std::array k_signatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "RIFF"sv, "image/webp", 8, "WEBP"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{0, "RIFF"sv, "audio/wav", 8, "WAVE"sv},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xff\xfb"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "\x7f" "ELF"sv, "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
};

// HTML openers; compared without regard to case and followed by a blank or ">".
constexpr std::array<std::string_view, 17> k_html_openers = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",  "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR", "<P", "<!--"};

bool is_html(Bytes body) {
  std::size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\f' ||
                             body[i] == '\r')) {
    ++i;
  }
  for (std::string_view opener : k_html_openers) {
    // One byte past the opener must exist and be " " or ">": "<html>" matches "<HTML", but a body
    // that is exactly "<html", or "<a" followed by a tab or newline, does not.
    if (body.size() < i + opener.size() + 1) continue;
    bool same = true;
    for (std::size_t k = 0; k < opener.size() && same; ++k) {
      // ASCII folding: the process's locale (set by the toolkit) must not change what is HTML.
      unsigned char c = body[i + k];
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      same = c == static_cast<unsigned char>(opener[k]);
    }
    const std::uint8_t after = body[i + opener.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

std::optional<std::string_view> sniff(Bytes body) {
  // The first matching entry wins, so order matters: "ftypavif" at offset 4 is tried before the
  // plain "ftyp", and the two "RIFF" entries are told apart only by their second part at offset 8.
  for (const Signature& s : k_signatures) {
    if (has_prefix_at(body, s.offset, s.magic) &&
        (s.second_magic.empty() || has_prefix_at(body, s.second_offset, s.second_magic))) {
      return s.type;
    }
  }
  // Signatures are checked before the text forms, so a body that begins with a signature is never
  // typed as HTML.
  if (is_html(body)) return "text/html";
  if (has_prefix_at(body, 0, "<?xml")) return "text/xml";
  if (has_prefix_at(body, 0, "#!")) return "text/x-shellscript";
  return std::nullopt;
}

}  // namespace

std::string_view content_type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // The extension is whatever follows the last "." anywhere in the path: "dir.v2/app" yields
  // "v2/app", and a path without a dot is looked up whole; both miss and give "text/html". The
  // comparison is case-sensitive, so "APP.JS" also gives "text/html".
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Entry, 16> k_extensions = {{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"html", "text/html"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"ico", "image/vnd.microsoft.icon"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"bin", "application/octet-stream"},
  }};
  for (const Entry& entry : k_extensions) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

std::string content_type_for(std::span<const std::uint8_t> body, std::string_view path) {
  // The ".svg" test is case-sensitive: "logo.SVG" is sniffed, and without a matching signature its
  // extension "SVG" misses the table and gives "text/html".
  if (!path.ends_with(".svg")) {
    const std::optional<std::string_view> sniffed = sniff(body);
    if (sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  }
  return std::string(content_type_for_extension(path));
}

}  // namespace framework::serving
