#include "framework/scope/fs_scope.h"

#include <cctype>
#include <deque>
#include <system_error>

#include "framework/base/percent_encoding.h"
#include "framework/context/url.h"
#include "framework/scope/json_text.h"

namespace framework::scope {
namespace {

namespace fs = std::filesystem;

constexpr char k_forbidden_path[] = "forbidden path: ";
constexpr char k_not_a_path[] = "URL is not a valid path";
constexpr char k_nul_in_path[] = "path contains a NUL byte: ";
// The system's own limit on links followed while resolving one path.
constexpr int k_max_link_hops = 40;

// The path with every symbolic link on the way replaced by its target and "." and ".." folded as
// the system would (a ".." after a link steps out of the link's target). Components that do not
// exist are appended as written, ".." still folding, so a missing folder cannot hide a climb out.
// Absent when a link cannot be read or links loop.
std::optional<fs::path> resolve_links(const fs::path& input, FinalLink final_link) {
  std::error_code error;
  fs::path absolute = fs::absolute(input, error);
  if (error) return std::nullopt;

  const fs::path relative = absolute.relative_path();
  std::deque<fs::path> pending(relative.begin(), relative.end());
  fs::path result = absolute.root_path();
  int hops = 0;
  while (!pending.empty()) {
    const fs::path component = std::move(pending.front());
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (result != result.root_path()) result = result.parent_path();
      continue;
    }
    fs::path candidate = result / component;
    const fs::file_status status = fs::symlink_status(candidate, error);
    // Nothing follows the path's own last component once it is popped; links met on the way
    // put their targets in front of the rest.
    const bool final = pending.empty();
    if (!error && fs::is_symlink(status) && !(final && final_link == FinalLink::keep)) {
      if (++hops > k_max_link_hops) return std::nullopt;
      const fs::path target = fs::read_symlink(candidate, error);
      if (error) return std::nullopt;
      if (target.is_absolute()) result = target.root_path();
      const fs::path rest = target.relative_path();
      pending.insert(pending.begin(), rest.begin(), rest.end());
      continue;
    }
    result = std::move(candidate);
  }
  return result;
}

// The system reads a path only up to its first NUL, so such a path would be checked as one
// file and acted on as another.
bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The refusal of a path holding NUL, shown with the byte written out so the text stays readable.
std::string nul_refusal(std::string_view path) {
  std::string shown;
  for (char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return k_nul_in_path + shown;
}

// `pattern` below `base`; either may be empty.
fs::path join(const fs::path& base, const fs::path& pattern) {
  if (pattern.empty()) return base;
  if (base.empty()) return pattern;
  return base / pattern;
}

bool any_matches(const fs::path& tested, const std::vector<const FsPatternSet*>& sets) {
  for (const FsPatternSet* set : sets) {
    if (set->matches(tested)) return true;
  }
  return false;
}

}  // namespace

std::optional<ScopePath> resolve_path_variables(std::string_view text, const system::PathResolver& paths) {
  const std::size_t end = text.find_first_of(k_path_separators);
  const std::string_view first = text.substr(0, end);
  if (!first.starts_with('$')) return ScopePath{{}, fs::path(text)};
  const auto directory = system::base_directory_from_variable(first);
  if (!directory) return ScopePath{{}, fs::path(text)};
  auto folder = paths.resolve(*directory);
  if (!folder) return std::nullopt;
  if (end == std::string_view::npos) return ScopePath{*folder, {}};
  std::string_view rest = text.substr(end);
  while (!rest.empty() && k_path_separators.find(rest.front()) != std::string_view::npos) rest.remove_prefix(1);
  return ScopePath{*folder, fs::path(rest)};
}

std::expected<FsScopeEntry, std::string> FsScopeEntry::from_json(const json& value, const ScopeContext& context) {
  const std::string* text = nullptr;
  std::string error;
  if (value.is_string()) {
    text = value.get_ptr<const std::string*>();
  } else if (value.is_object()) {
    text = text_member(value, "path", error);
    if (text == nullptr) return std::unexpected(error);
  } else {
    return std::unexpected(invalid_type_text(value, "a path or an object with a `path`"));
  }
  return FsScopeEntry{resolve_path_variables(*text, context.paths)};
}

FsPatternSet::FsPatternSet(const std::vector<FsScopeEntry>& entries) {
  for (const FsScopeEntry& entry : entries) {
    if (entry.path) add(*entry.path);
  }
}

void FsPatternSet::add(const ScopePath& path) {
  const fs::path as_given = join(PathGlob::escape(path.literal.string()), path.pattern);
  // Every path tested is absolute, so a relative entry ("read", "games/torvirush") admits
  // nothing; it must not pick up a meaning from whatever the working folder happens to hold.
  if (as_given.is_relative()) return;
  patterns_.push_back(PathGlob::compile(as_given.string()));
  // Components before the first wildcard name real folders, so links among them are resolved
  // too; from the first wildcard on, the pattern is kept as written.
  fs::path named = path.literal;
  fs::path rest;
  for (const fs::path& component : path.pattern) {
    if (rest.empty() && !PathGlob::has_wildcard(component.string())) {
      named /= component;
    } else {
      rest /= component;
    }
  }
  if (named.empty()) return;
  const auto resolved = resolve_links(named, FinalLink::follow);
  if (!resolved) return;
  const fs::path resolved_pattern = join(PathGlob::escape(resolved->string()), rest);
  if (resolved_pattern != as_given) patterns_.push_back(PathGlob::compile(resolved_pattern.string()));
}

bool FsPatternSet::matches(const fs::path& tested) const {
  const std::string text = tested.string();
  for (const PathGlob& pattern : patterns_) {
    if (pattern.matches(text)) return true;
  }
  return false;
}

std::expected<fs::path, std::string> path_from_argument(std::string_view text) {
  const auto url = context::Url::parse(text);
  // A one-letter scheme is a drive letter ("C:\..."), not a URL.
  const std::size_t colon = text.find(':');
  if (!url || colon < 2) {
    if (holds_nul(text)) return std::unexpected(nul_refusal(text));
    return fs::path(text);
  }
  if (url->scheme != "file") return std::unexpected(k_not_a_path);
  if (!url->host.empty() && url->host != "localhost") return std::unexpected(k_not_a_path);
  std::string decoded = percent_decode(url->path);
  if (decoded.find('\0') != std::string::npos || decoded.empty() || decoded.front() != '/') {
    return std::unexpected(k_not_a_path);
  }
  return fs::path(std::move(decoded));
}

std::optional<fs::path> path_to_test(const fs::path& path, FinalLink final_link) {
  if (holds_nul(path.native())) return std::nullopt;
  return resolve_links(path, final_link);
}

bool is_forbidden(const fs::path& tested, const std::vector<const FsPatternSet*>& deny) {
  return any_matches(tested, deny);
}

bool is_allowed(const fs::path& tested, const std::vector<const FsPatternSet*>& allow) {
  return any_matches(tested, allow);
}

std::expected<fs::path, std::string> check_fs_path(const fs::path& path,
                                                   const std::vector<const FsPatternSet*>& allow,
                                                   const std::vector<const FsPatternSet*>& deny,
                                                   FinalLink final_link) {
  if (holds_nul(path.native())) return std::unexpected(nul_refusal(path.native()));
  auto tested = path_to_test(path, final_link);
  if (!tested) return std::unexpected(k_forbidden_path + path.string());
  if (is_forbidden(*tested, deny) || !is_allowed(*tested, allow)) {
    return std::unexpected(k_forbidden_path + tested->string());
  }
  return std::move(*tested);
}

}  // namespace framework::scope
