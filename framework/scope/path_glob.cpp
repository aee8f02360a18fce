#include "framework/scope/path_glob.h"

#include <algorithm>
#include <cstddef>

namespace framework::scope {
namespace {

constexpr std::string_view k_any_depth = "**";
constexpr std::string_view k_any_one = "*";

bool is_separator(char c) { return k_path_separators.find(c) != std::string_view::npos; }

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
  // A trailing "**" admits what is below, not the folder itself: it needs one component of any
  // name before the any-depth run.
  if (!glob.components_.empty() && glob.components_.back() == k_any_depth) {
    glob.components_.insert(glob.components_.end() - 1, std::string(k_any_one));
  }
  for (const std::string& component : glob.components_) glob.globs_.push_back(TextGlob::compile(component));
  return glob;
}

bool PathGlob::matches(std::string_view path) const {
  const SplitPath tested = split(path, false);
  if (tested.absolute != absolute_) return false;
  const auto& names = tested.components;
  const std::size_t count = components_.size();
  auto is_any_depth = [&](std::size_t p) { return p < count && components_[p] == k_any_depth; };

  // Every component but "**" takes exactly one path component, so on a mismatch only the latest
  // "**" needs to take one component more: at most count x names steps, where trying every
  // split at every "**" would take exponential time.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < names.size()) {
    if (is_any_depth(p)) {
      star_p = ++p;
      star_n = n;
      continue;
    }
    if (p < count && globs_[p].matches(names[n])) {
      ++p;
      ++n;
      continue;
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (is_any_depth(p)) ++p;
  return p == count;
}

}  // namespace framework::scope
