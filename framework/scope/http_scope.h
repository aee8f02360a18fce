// URL scopes of the HTTP capability and the check a request URL passes before it is fetched.
// Plain values and pure functions; safe for concurrent use.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/scope/scope_context.h"
#include "framework/scope/scope_lists.h"
#include "framework/scope/url_pattern.h"

namespace framework::scope {

struct HttpScopeEntry {
  UrlPattern pattern;

  // From a text, the text; from an object, its "url" member. Fails with a reason for any other
  // value or a pattern that does not compile.
  static std::expected<HttpScopeEntry, std::string> from_json(const json& value, const ScopeContext& context);
};

// Succeeds with the parsed URL for an admitted http(s) URL and, without a check, for a "data" URL
// (which the caller answers from the URL itself). A fetch must use the parsed URL (its
// to_string()), never the text given: that is the form the scopes judged. Fails with "scheme <s>
// not supported" for any other scheme, with "url contains whitespace or a control character: " +
// url for such an http(s) URL, and with "url not allowed on the configured scope: " + url when a
// deny entry matches or no allow entry does (both lists of both scopes count).
std::expected<context::Url, std::string> check_http_url(std::string_view url,
                                                        const ScopeLists<HttpScopeEntry>& command,
                                                        const ScopeLists<HttpScopeEntry>& global);

}  // namespace framework::scope
