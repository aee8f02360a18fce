// Finds the script elements of an HTML page and the policy source expressions of their text.
// Build-time only; pure functions, safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace asset_generator {

// The text content of every script element of `html`, in document order. A script's text is what
// a browser hashes for its policy check: the raw text up to its end tag, with "\r\n" and lone
// "\r" read as "\n". Script-like text inside comments and inside other raw-text elements (style,
// title, textarea, ...) is not an element and is skipped.
std::vector<std::string> script_texts(std::string_view html);

// "'sha256-" + base64(SHA-256(content)) + "'".
std::string sha256_source_expression(std::span<const std::uint8_t> content);
std::string sha256_source_expression(std::string_view content);

}  // namespace asset_generator
