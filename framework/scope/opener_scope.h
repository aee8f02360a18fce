// Scopes of the opener: which addresses and paths may be handed to the system, and to which
// program. Plain values; the path check reads the file system but changes nothing. Safe for
// concurrent use.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/base/json.h"
#include "framework/scope/fs_scope.h"
#include "framework/scope/scope_context.h"
#include "framework/scope/scope_lists.h"
#include "framework/scope/text_glob.h"

namespace framework::scope {

// Which program an entry admits: the default one (std::monostate: only calls naming no
// program), every or no program (bool), or one program by name.
using OpenerApplication = std::variant<std::monostate, bool, std::string>;

struct OpenerScopeEntry {
  // Exactly one of the two is set: a URL glob (`*` also matches "/", case-sensitive) or a path
  // (its path variables resolved; absent path in a path entry = unresolvable, admits nothing).
  std::optional<TextGlob> url;
  bool is_path = false;
  std::optional<ScopePath> path;
  OpenerApplication app;

  // From an object with "url" or "path" and an optional "app" (null, a boolean or a text).
  static std::expected<OpenerScopeEntry, std::string> from_json(const json& value, const ScopeContext& context);
};

// Fails with "Not allowed to open url " + url (+ " with " + program when one is named).
std::expected<void, std::string> check_open_url(std::string_view url, const std::optional<std::string>& with,
                                                const ScopeLists<OpenerScopeEntry>& command,
                                                const ScopeLists<OpenerScopeEntry>& global);

// Path entries only, with the file scope's path rules. Fails with "Not allowed to open path " +
// path.
std::expected<void, std::string> check_open_path(std::string_view path, const std::optional<std::string>& with,
                                                 const ScopeLists<OpenerScopeEntry>& command,
                                                 const ScopeLists<OpenerScopeEntry>& global);

}  // namespace framework::scope
