// Glob patterns over file paths, matched component by component: ASCII letter case ignored,
// split at the system's separators only (k_path_separators), `*`, `?` and `[...]` within one
// component, `**` as a whole component for any number of components (at least one when it ends
// the pattern, so "dir/**" admits what is below "dir" but not "dir" itself). A leading dot needs
// no literal match. Both sides are folded lexically first ("." dropped, ".." removes the
// component before it), so a ".." can never carry a path out of a folder that a pattern admits.
// Matching takes time proportional to the pattern's components times the path's, whatever the
// number of "**". Immutable after compile; safe for concurrent use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/scope/text_glob.h"

namespace framework::scope {

// Where the system splits a path: "/" only on Linux, where "\" is an ordinary character of a
// file name (Windows splits at both). Patterns and paths are split exactly where the system
// splits them, so the path matched is the path the system acts on.
inline constexpr std::string_view k_path_separators = "/";

class PathGlob {
 public:
  static PathGlob compile(std::string_view text);

  bool matches(std::string_view path) const;

  // Pattern text that matches `literal` only: its `*`, `?`, `[` and `]` each become a class of
  // that one character.
  static std::string escape(std::string_view literal);
  // Whether a component holds a wildcard character (an escaped one included).
  static bool has_wildcard(std::string_view component);

 private:
  bool absolute_ = false;
  std::vector<std::string> components_;  // lower case; "**" kept as a marker
  std::vector<TextGlob> globs_;          // one per component
};

}  // namespace framework::scope
