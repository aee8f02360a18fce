/*
 * Converts opener scope values into entries holding either a URL glob or a scope path, plus an
 * application rule, and checks a URL or path to open against them. Both checks test the deny lists
 * of the command and global scopes first, then their allow lists. A URL check sees only URL
 * entries, and a path check only path entries. A path is first brought to its tested form, so
 * links and ".." are resolved before matching.
 */
#include "framework/scope/opener_scope.h"

#include "framework/scope/json_text.h"

namespace framework::scope {
namespace {

bool application_matches(const OpenerApplication& app, const std::optional<std::string>& with) {
  // An entry naming no program admits only calls that name none; true admits any call, false
  // admits none, and a name admits only a call naming exactly that program.
  if (std::holds_alternative<std::monostate>(app)) return !with.has_value();
  if (const bool* every = std::get_if<bool>(&app)) return *every;
  return with.has_value() && *with == std::get<std::string>(app);
}

bool url_entry_matches(const OpenerScopeEntry& entry, std::string_view url, const std::optional<std::string>& with) {
  // Path entries have no url, so they never match a URL here.
  return entry.url && entry.url->matches(url) && application_matches(entry.app, with);
}

bool path_entry_matches(const OpenerScopeEntry& entry, const std::filesystem::path& tested,
                        const std::optional<std::string>& with) {
  if (!entry.is_path || !entry.path || !application_matches(entry.app, with)) return false;
  // The pattern set is rebuilt on every test, so the entry path's links are read from the file
  // system each time.
  FsPatternSet patterns;
  patterns.add(*entry.path);
  return patterns.matches(tested);
}

template <class Match>
bool any_of(const std::vector<OpenerScopeEntry>& first, const std::vector<OpenerScopeEntry>& second, Match match) {
  for (const auto* list : {&first, &second}) {
    for (const OpenerScopeEntry& entry : *list) {
      if (match(entry)) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<OpenerScopeEntry, std::string> OpenerScopeEntry::from_json(const json& value,
                                                                          const ScopeContext& context) {
  constexpr char k_expected[] = "an object with a `url` or a `path`";
  if (!value.is_object()) return std::unexpected(invalid_type_text(value, k_expected));
  OpenerScopeEntry entry;
  std::string error;
  // "url" is looked at first: an object holding both members becomes a URL entry and its "path" is
  // ignored.
  if (value.contains("url")) {
    const std::string* url = text_member(value, "url", error);
    if (url == nullptr) return std::unexpected(error);
    entry.url = TextGlob::compile(*url);
  } else if (value.contains("path")) {
    const std::string* path = text_member(value, "path", error);
    if (path == nullptr) return std::unexpected(error);
    entry.is_path = true;
    entry.path = resolve_path_variables(*path, context.paths);
  } else {
    return std::unexpected(invalid_type_text(value, k_expected));
  }
  // A missing or null "app" keeps the monostate default, which admits only calls that name no
  // program.
  if (const auto app = value.find("app"); app != value.end() && !app->is_null()) {
    if (app->is_boolean()) {
      entry.app = app->get<bool>();
    } else if (app->is_string()) {
      entry.app = app->get<std::string>();
    } else {
      return std::unexpected(invalid_type_text(*app, "a boolean or a program name"));
    }
  }
  return entry;
}

std::expected<void, std::string> check_open_url(std::string_view url, const std::optional<std::string>& with,
                                                const ScopeLists<OpenerScopeEntry>& command,
                                                const ScopeLists<OpenerScopeEntry>& global) {
  const auto matches = [&](const OpenerScopeEntry& entry) { return url_entry_matches(entry, url, with); };
  if (!any_of(command.deny, global.deny, matches) && any_of(command.allow, global.allow, matches)) return {};
  std::string text = "Not allowed to open url " + std::string(url);
  if (with) text += " with " + *with;
  return std::unexpected(std::move(text));
}

std::expected<void, std::string> check_open_path(std::string_view path, const std::optional<std::string>& with,
                                                 const ScopeLists<OpenerScopeEntry>& command,
                                                 const ScopeLists<OpenerScopeEntry>& global) {
  const auto tested = path_to_test(std::filesystem::path(path));
  // A path that cannot be tested (an unreadable link, a link loop or a NUL byte) falls through to
  // the refusal.
  if (tested) {
    const auto matches = [&](const OpenerScopeEntry& entry) { return path_entry_matches(entry, *tested, with); };
    if (!any_of(command.deny, global.deny, matches) && any_of(command.allow, global.allow, matches)) return {};
  }
  return std::unexpected("Not allowed to open path " + std::string(path));
}

}  // namespace framework::scope
