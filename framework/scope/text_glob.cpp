#include "framework/scope/text_glob.h"

#include <cstddef>

namespace framework::scope {
namespace {

// Whether `c` is in the class that starts at pattern[start] (just past "["). Sets `next` to the
// position after the closing "]". False with next = npos when the class is not closed, so the
// caller takes the "[" literally.
bool class_matches(std::string_view pattern, std::size_t start, char c, std::size_t& next) {
  std::size_t i = start;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  for (; i < pattern.size(); ++i) {
    // A "]" right after the opening (or the negation) is a member, not the end.
    if (pattern[i] == ']' && !first) {
      next = i + 1;
      return found != negated;
    }
    first = false;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      if (pattern[i] <= c && c <= pattern[i + 2]) found = true;
      i += 2;
    } else if (pattern[i] == c) {
      found = true;
    }
  }
  next = std::string_view::npos;
  return false;
}

// Matches one non-star token at pattern[p] against c; advances p past the token.
bool token_matches(std::string_view pattern, std::size_t& p, char c) {
  if (pattern[p] == '?') {
    ++p;
    return true;
  }
  if (pattern[p] == '[') {
    std::size_t next = 0;
    bool in_class = class_matches(pattern, p + 1, c, next);
    if (next != std::string_view::npos) {
      p = next;
      return in_class;
    }
  }
  return pattern[p++] == c;
}

}  // namespace

TextGlob TextGlob::compile(std::string_view text) {
  TextGlob glob;
  glob.text_ = std::string(text);
  return glob;
}

bool TextGlob::matches(std::string_view text) const {
  const std::string_view pattern = text_;
  std::size_t p = 0;
  std::size_t t = 0;
  // Every token but `*` consumes exactly one character, so remembering the last star is enough
  // to backtrack: the star then swallows one character more.
  std::size_t star_p = std::string_view::npos;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    std::size_t next_p = p;
    if (p < pattern.size() && token_matches(pattern, next_p, text[t])) {
      p = next_p;
      ++t;
      continue;
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace framework::scope
