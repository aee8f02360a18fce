// URL patterns in constructor-string form, "scheme://host[:port][/path][?query][#fragment]", with
// `*` standing for any run of characters in a component (dots and slashes included; in the host
// at least one character, so "*.example.com" never admits the host ".example.com"). A pattern
// that names a host but no port matches only URLs on the scheme's default port; an empty or "/"
// path, an absent query and an absent fragment match anything; credentials match only when the
// pattern writes them. Immutable after compile; safe for
// concurrent use.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/context/url.h"

namespace framework::scope {

class UrlPattern {
 public:
  // Fails with a reason when the text is not of the form above (no "://", empty scheme, or a
  // port that is neither a number nor "*").
  static std::expected<UrlPattern, std::string> compile(std::string_view text);

  bool matches(const context::Url& url) const;
  // Parses `url` first; text that is not an absolute URL matches nothing.
  bool matches(std::string_view url) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;    // lower case
  std::string username_;  // empty unless written: URLs that carry credentials match only then
  std::string password_;
  std::string hostname_;  // lower case
  std::string port_;      // "" = default port only, "*" = any
  std::string pathname_;
  std::string search_;
  std::string hash_;
};

}  // namespace framework::scope
