// File-path scopes: the entries the file capability converts its scope values into, the glob
// patterns they become, and the check every path of a file command passes before it is touched.
// Pattern sets are plain values (safe for concurrent reads); the check reads the file system
// (symbolic links, existing parents) but changes nothing.
//
// Glob rules for paths: ASCII letter case is ignored, paths split only where the system splits
// them ("/" on Linux, where "\" is part of a name), `*` and `?` match within one component, `**`
// standing as a whole component matches any number of components, and a leading dot needs no
// literal match. A path is normalised lexically before it is matched, so ".." can never climb
// out of an admitted folder. A path holding NUL is refused before anything else: the system
// would act on the text before the NUL, which is not the path that was checked.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/scope/path_glob.h"
#include "framework/scope/scope_context.h"

namespace framework::scope {

// A scope path in two parts: `literal`, a path taken character for character (the folder a path
// variable stands for, a file or folder the user picked), then `pattern`, glob text below it.
// Either part may be empty.
struct ScopePath {
  std::filesystem::path literal;
  std::filesystem::path pattern;

  bool operator==(const ScopePath&) const = default;
};

struct FsScopeEntry {
  // Absent when the entry's folder variable cannot be resolved: such an entry admits nothing.
  std::optional<ScopePath> path;

  // From a text, the text itself; from an object, its "path" member (other members ignored).
  // Fails with a reason for any other value.
  static std::expected<FsScopeEntry, std::string> from_json(const json& value, const ScopeContext& context);
};

// Replaces a leading path variable ("$APPLOCALDATA", "$HOME", ...) with its folder, which becomes
// the literal part; the rest of the text, and a text without a variable (relative ones included),
// is the pattern. Absent when the variable's folder cannot be named.
std::optional<ScopePath> resolve_path_variables(std::string_view text, const system::PathResolver& paths);

// The glob patterns of a set of scope paths.
class FsPatternSet {
 public:
  FsPatternSet() = default;
  // Entries without a path are skipped.
  explicit FsPatternSet(const std::vector<FsScopeEntry>& entries);

  // Adds `path` as a pattern (its literal part matching only itself, wildcard characters
  // included) and, when it or one of its parents exists, its form with the links on the way
  // resolved (up to the first wildcard component; the rest appended) as a further pattern. A
  // relative path adds nothing: the paths tested are absolute, so it admits none of them.
  void add(const ScopePath& path);
  // The same for a path that is pattern text throughout.
  void add(const std::filesystem::path& pattern) { add(ScopePath{{}, pattern}); }

  // True when any pattern matches `tested` (a path as given by path_to_test).
  bool matches(const std::filesystem::path& tested) const;
  bool empty() const { return patterns_.empty(); }

 private:
  std::vector<PathGlob> patterns_;
};

// A command's path argument: a "file:" URL gives its path; any other URL fails with "URL is not a
// valid path"; a plain path comes back unchanged, unless it holds NUL ("path contains a NUL
// byte: " + the path with NUL written as "\0").
std::expected<std::filesystem::path, std::string> path_from_argument(std::string_view text);

// Whether a symbolic link that a path ends in is followed (for commands that act on what it leads
// to) or kept (for commands that act on the link itself: removing or renaming it).
enum class FinalLink { follow, keep };

// The form of `path` that the scope tests: absolute (a relative path joins the working folder, as
// the system would open it), every symbolic link on the way replaced by its target, so an
// existing path comes out fully resolved, and "." and ".." folded (lexically where nothing exists
// any more). A link that the path ends in stays as it is with FinalLink::keep. Absent when a
// symbolic link cannot be read or links loop (such a path is neither allowed nor forbidden, hence
// refused), and for a path that holds NUL.
std::optional<std::filesystem::path> path_to_test(const std::filesystem::path& path,
                                                  FinalLink final_link = FinalLink::follow);

// Set pointers may not be null.
bool is_forbidden(const std::filesystem::path& tested, const std::vector<const FsPatternSet*>& deny);
bool is_allowed(const std::filesystem::path& tested, const std::vector<const FsPatternSet*>& allow);

// The whole check: deny first, then allow. Succeeds with the path as tested, which is the path to
// work on: any other spelling of it might reach another file ("link/.." folded as text does).
// Fails with "path contains a NUL byte: " + the path (NUL written as "\0") before any test, or
// with "forbidden path: " + the path as tested (or as given, when it could not be tested).
std::expected<std::filesystem::path, std::string> check_fs_path(const std::filesystem::path& path,
                                                                const std::vector<const FsPatternSet*>& allow,
                                                                const std::vector<const FsPatternSet*>& deny,
                                                                FinalLink final_link = FinalLink::follow);

}  // namespace framework::scope
