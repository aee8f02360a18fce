// Patterns over window and web-view labels: whole-label, case-sensitive globs (`*` any run of
// characters, `?` one character, `[...]` a class). Compiling cannot fail. Immutable after compile;
// safe for concurrent use.
#pragma once

#include <string>
#include <string_view>

#include "framework/scope/text_glob.h"

namespace framework::acl {

class LabelPattern {
 public:
  LabelPattern() = default;
  static LabelPattern compile(std::string_view text);

  bool matches(std::string_view label) const { return glob_.matches(label); }
  const std::string& text() const { return glob_.text(); }

 private:
  explicit LabelPattern(scope::TextGlob glob) : glob_(std::move(glob)) {}
  scope::TextGlob glob_;
};

}  // namespace framework::acl
