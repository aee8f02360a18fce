// Whole-text glob patterns over bytes, case-sensitive: `*` any run of characters (separators
// included), `?` one character, `[...]` a class (`[!...]` or `[^...]` negated, `a-z` ranges).
// A malformed class is taken literally, so compiling never fails. Immutable after compile; safe for
// concurrent use.
#pragma once

#include <string>
#include <string_view>

namespace framework::scope {

class TextGlob {
 public:
  TextGlob() = default;
  static TextGlob compile(std::string_view text);

  // True when the pattern matches all of `text`.
  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace framework::scope
