#include "framework/scope/path_glob.h"

#include <algorithm>
#include <cstddef>

namespace framework::scope {
namespace {

constexpr std::string_view k_any_depth = "**";

bool is_separator(char c) { return c == '/' || c == '\\'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct SplitPath {
  bool absolute = false;
  std::vector<std::string> components;
};

// Splits at either separator, lower-cases ASCII letters and folds "." and ".." lexically. A ".."
// removes the component before it unless that one is another leading ".." or, in a pattern, a
// wildcard (whose extent is unknown, so the pattern keeps it as written); at the root it is dropped.
SplitPath split(std::string_view text, bool pattern) {
  SplitPath out;
  out.absolute = !text.empty() && is_separator(text.front());
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string component(text.substr(i, end - i));
    i = end;
    if (component.empty() || component == ".") continue;
    std::transform(component.begin(), component.end(), component.begin(), ascii_lower);
    if (component == "..") {
      if (!out.components.empty() && out.components.back() != ".." &&
          !(pattern && PathGlob::has_wildcard(out.components.back()))) {
        out.components.pop_back();
        continue;
      }
      if (out.components.empty() && out.absolute) continue;
    }
    out.components.push_back(std::move(component));
  }
  return out;
}

}  // namespace

std::string PathGlob::escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

bool PathGlob::has_wildcard(std::string_view component) {
  return component.find_first_of("*?[") != std::string_view::npos;
}

PathGlob PathGlob::compile(std::string_view text) {
  PathGlob glob;
  SplitPath parts = split(text, true);
  glob.absolute_ = parts.absolute;
  glob.components_ = std::move(parts.components);
  for (const std::string& component : glob.components_) glob.globs_.push_back(TextGlob::compile(component));
  return glob;
}

bool PathGlob::matches(std::string_view path) const {
  const SplitPath tested = split(path, false);
  if (tested.absolute != absolute_) return false;
  const auto& names = tested.components;
  const std::size_t count = components_.size();

  // match(p, n): pattern components from p match path components from n.
  auto match = [&](auto& self, std::size_t p, std::size_t n) -> bool {
    if (p == count) return n == names.size();
    if (components_[p] == k_any_depth) {
      if (p + 1 == count) return n < names.size();
      for (std::size_t next = n; next <= names.size(); ++next) {
        if (self(self, p + 1, next)) return true;
      }
      return false;
    }
    return n < names.size() && globs_[p].matches(names[n]) && self(self, p + 1, n + 1);
  };
  return match(match, 0, 0);
}

}  // namespace framework::scope
