/*
 * Compiles a URL pattern text into per-component strings and matches URLs against them. compile
 * splits the text in a fixed order: the scheme before the first "://", then the fragment, the
 * query, the path from the first "/", the userinfo before the last "@" and the port after the last
 * ":" that follows any "]". Absent parts are widened to "*" or left empty. matches needs every
 * stored component to agree with the URL's through wildcard_matches, and only the host requires
 * each star to cover a character.
 */
#include "framework/scope/url_pattern.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "framework/base/ascii.h"

namespace framework::scope {
namespace {

constexpr std::string_view k_any = "*";

// `*` is the only special character: any run of characters, dots and slashes included. With
// `star_takes_one`, each `*` takes at least one character: a wildcard host label stands for a
// label, so "*.example.com" does not admit the host ".example.com".
bool wildcard_matches(std::string_view pattern, std::string_view text, bool star_takes_one = false) {
  // Backtracking as in TextGlob: star_p is where matching resumes after the last star and star_t
  // how much text that star has swallowed, so a mismatch lets it take one character more. With
  // least 1, "*.example.com" against ".example.com" makes the star take the ".", leaving
  // "example.com" to face ".example.com", and every retry fails.
  const std::size_t least = star_takes_one ? 1 : 0;
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_t = 0;
  // The second condition consumes trailing stars once the text is used up, so "abc*" matches
  // "abc"; a star that must take a character is left unconsumed there, so "*" never matches an
  // empty host.
  while (t < text.size() || (p < pattern.size() && pattern[p] == '*' && least == 0)) {
    if (p < pattern.size() && pattern[p] == '*') {
      if (text.size() - t < least) return false;
      star_p = ++p;
      t += least;
      star_t = t;
    } else if (t < text.size() && p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star_p != std::string_view::npos && star_t < text.size()) {
      p = star_p;
      t = ++star_t;
    } else {
      return false;
    }
  }
  return p == pattern.size();
}

bool valid_scheme(std::string_view scheme) {
  if (scheme == k_any) return true;
  if (scheme.empty()) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return ascii::is_alnum(static_cast<char>(c)) || c == '+' || c == '-' || c == '.' || c == '*';
  });
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  UrlPattern pattern;
  pattern.text_ = std::string(text);
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::unexpected("URL pattern without \"://\": " + pattern.text_);
  pattern.scheme_ = ascii::lowered(text.substr(0, separator));
  if (!valid_scheme(pattern.scheme_)) return std::unexpected("invalid scheme in URL pattern: " + pattern.text_);
  std::string_view rest = text.substr(separator + 3);

  // The fragment and the query end the text, so they are cut first; what stays is authority + path.
  std::optional<std::string_view> hash;
  // The first "#" is cut before the first "?", so "h/p?q#f?g" gives fragment "f?g" and query "q".
  if (const auto at = rest.find('#'); at != std::string_view::npos) {
    hash = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  std::optional<std::string_view> search;
  if (const auto at = rest.find('?'); at != std::string_view::npos) {
    search = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  const std::size_t path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  const std::string_view path = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);

  // The last "@" ends the userinfo, so an earlier "@" stays in the username; the password starts
  // after the userinfo's first ":".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    pattern.username_ = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) pattern.password_ = std::string(userinfo.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  std::string_view port;
  const std::size_t bracket = authority.rfind(']');
  // A port colon must follow any "]", so a bracketed address keeps its colons: "[::1]:8080" gives
  // port "8080", "[::1]" gives none.
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::unexpected("URL pattern without a host: " + pattern.text_);
  pattern.hostname_ = ascii::lowered(authority);

  if (port == k_any) {
    pattern.port_ = std::string(k_any);
  } else if (!port.empty()) {
    // The digits must fill the whole port and fit 0..65535, so "80x" and "70000" fail; a trailing
    // ":" leaves the port empty, the same as no port.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
      return std::unexpected("invalid port in URL pattern: " + pattern.text_);
    }
    // The scheme's default port is the same as no port, as in URLs.
    if (context::default_port(pattern.scheme_) != value) pattern.port_ = std::to_string(value);
  }

  // Widened so that "https://host" stands for every page of the host.
  pattern.pathname_ = (path.empty() || path == "/") ? std::string(k_any) : std::string(path);
  // A written but empty query or fragment is stored as "" and then matches only a URL whose part
  // is empty or absent.
  pattern.search_ = search ? std::string(*search) : std::string(k_any);
  pattern.hash_ = hash ? std::string(*hash) : std::string(k_any);
  return pattern;
}

bool UrlPattern::matches(const context::Url& url) const {
  // An absent URL port becomes "", which only a pattern port of "" or "*" matches; scheme and host
  // patterns are lower case, while the URL's parts are compared as given.
  const std::string port = url.port ? std::to_string(*url.port) : std::string();
  return wildcard_matches(scheme_, url.scheme) && wildcard_matches(username_, url.username) &&
         wildcard_matches(password_, url.password) && wildcard_matches(hostname_, url.host, true) &&
         wildcard_matches(port_, port) && wildcard_matches(pathname_, url.path) &&
         wildcard_matches(search_, url.query.value_or("")) && wildcard_matches(hash_, url.fragment.value_or(""));
}

bool UrlPattern::matches(std::string_view url) const {
  const auto parsed = context::Url::parse(url);
  return parsed && matches(*parsed);
}

}  // namespace framework::scope
