// A deterministic stand-in for a production script bundle: minified-looking JavaScript of a given
// size, so decoding figures do not depend on which front end happens to be built.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace asset_bench {

// The size of the launcher's main bundle when decoded.
inline constexpr std::size_t k_bundle_size = 598'733;

inline std::vector<std::uint8_t> synthetic_bundle(std::size_t size = k_bundle_size) {
  static constexpr const char* k_tokens[] = {
      "function", "return",  "const",  "let",    "var",   "if(",     "else",   "for(",    "new ",   "this.",
      "=>",       "async ",  "await ", "null",   "void 0", "typeof ", "===",    "!==",     "&&",     "||",
      "{",        "}",       "(",      ")",      ";",     ",",       ".",      "[",       "]",      "=",
      "\"",       "'",       "0x",     "prototype", "Object.defineProperty", "exports", "Symbol.iterator",
      "Promise",  "Error(", "length", "push(", "slice(", "JSON.stringify(", "useState", "useEffect"};
  std::mt19937 random(1274);
  std::string text;
  text.reserve(size + 64);
  std::string identifier;
  while (text.size() < size) {
    if (random() % 3 == 0) {
      // Short mangled identifiers, as a minifier leaves them, with a long tail of rarer ones.
      identifier.clear();
      const std::size_t length = 1 + random() % 3;
      for (std::size_t i = 0; i < length; ++i) identifier += static_cast<char>('a' + random() % 26);
      text += identifier;
    } else if (random() % 11 == 0) {
      text += std::to_string(random() % 100000);
    } else {
      text += k_tokens[random() % std::size(k_tokens)];
    }
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

}  // namespace asset_bench
