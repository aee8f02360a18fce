/*
 * Converts HTTP scope values into compiled URL patterns and checks a request URL against them. The
 * URL is parsed first, and data URLs pass straight through. Other non-http(s) schemes and URLs
 * with blanks inside are refused. Then any deny match refuses the URL before any allow match
 * admits it, with the command's lists and the global lists counted alike.
 */
#include "framework/scope/http_scope.h"

#include <algorithm>

#include "framework/scope/json_text.h"

namespace framework::scope {
namespace {

constexpr char k_not_allowed[] = "url not allowed on the configured scope: ";
constexpr char k_blank_inside[] = "url contains whitespace or a control character: ";

// The parse trims blanks at the ends, as browsers do; inside, a client would split or reject the
// text where the parse did not.
bool has_blank_inside(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= ' ') url.remove_suffix(1);
  return std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

bool any_matches(const std::vector<HttpScopeEntry>& entries, const context::Url& url) {
  for (const HttpScopeEntry& entry : entries) {
    if (entry.pattern.matches(url)) return true;
  }
  return false;
}

}  // namespace

std::expected<HttpScopeEntry, std::string> HttpScopeEntry::from_json(const json& value, const ScopeContext&) {
  const std::string* text = nullptr;
  std::string error;
  if (value.is_string()) {
    text = value.get_ptr<const std::string*>();
  } else if (value.is_object()) {
    text = text_member(value, "url", error);
    if (text == nullptr) return std::unexpected(error);
  } else {
    return std::unexpected(invalid_type_text(value, "a URL pattern or an object with a `url`"));
  }
  auto pattern = UrlPattern::compile(*text);
  // A pattern that fails to compile makes the whole entry fail with the compiler's own reason.
  if (!pattern) return std::unexpected(pattern.error());
  return HttpScopeEntry{std::move(*pattern)};
}

std::expected<context::Url, std::string> check_http_url(std::string_view url,
                                                        const ScopeLists<HttpScopeEntry>& command,
                                                        const ScopeLists<HttpScopeEntry>& global) {
  auto parsed = context::Url::parse(url);
  if (!parsed) return std::unexpected(parsed.error());
  // A data URL carries its own content, so it skips the blank test and both scope lists.
  if (parsed->scheme == "data") return parsed;
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return std::unexpected("scheme " + parsed->scheme + " not supported");
  }
  if (has_blank_inside(url)) return std::unexpected(k_blank_inside + std::string(url));
  // Deny wins: a URL matched by both a deny entry and an allow entry is refused.
  if (any_matches(command.deny, *parsed) || any_matches(global.deny, *parsed)) {
    return std::unexpected(k_not_allowed + std::string(url));
  }
  if (any_matches(command.allow, *parsed) || any_matches(global.allow, *parsed)) return parsed;
  return std::unexpected(k_not_allowed + std::string(url));
}

}  // namespace framework::scope
