#include <gtest/gtest.h>

#include "framework/scope/url_pattern.h"

namespace {

using framework::scope::UrlPattern;

struct UrlCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(UrlPattern, MatchesHostAndSchemeEntries) {
  const UrlCase cases[] = {
      {"https://example.com", "https://example.com", true},
      {"https://example.com", "https://example.com/", true},
      {"https://example.com", "https://example.com/a/b?q=1#top", true},  // path, query, fragment widened
      {"https://example.com", "https://EXAMPLE.com/x", true},            // hosts compare in lower case
      {"https://example.com", "http://example.com", false},
      {"https://example.com", "https://example.com:443/x", true},        // the default port is no port
      {"https://example.com", "https://example.com:8443/x", false},
      {"https://example.com", "https://api.example.com", false},
      {"https://*.example.com", "https://api.example.com/v1/users", true},
      {"https://*.example.com", "https://a.b.example.com", true},  // `*` crosses dots
      {"https://*.example.com", "https://example.com", false},     // the bare domain needs its own entry
      {"https://*.example.com", "https://.example.com/", false},   // a wildcard label is never empty
      {"https://*.example.com", "https://..example.com/", true},   // "." is a character like any other
      {"https://*", "https://x/", true},
      {"https://*.example.com", "https://evilexample.com", false},
      {"https://*.example.com", "https://example.com.evil.net", false},
      {"https://*.example.com", "https://api.example.com@evil.net/", false},  // the host is evil.net
      {"https://*.example.com", "https://user@api.example.com/", false},      // credentials not admitted
      {"wss://*.example.com", "wss://rpc.example.com/socket", true},
      {"wss://*.example.com", "https://rpc.example.com", false},
      {"http://example.com:*", "http://example.com:8080/", true},
      {"http://example.com:8080", "http://example.com:8080/", true},
      {"http://example.com:8080", "http://example.com/", false},
      {"http://example.com:80", "http://example.com/", true},
      {"https://example.com/api/*", "https://example.com/api/v1", true},
      {"https://example.com/api/*", "https://example.com/other", false},
      {"https://example.com/api", "https://example.com/api", true},
      {"https://example.com/api", "https://example.com/api/x", false},
      {"https://example.com?x=1", "https://example.com/?x=1", true},
      {"https://example.com?x=1", "https://example.com/?x=2", false},
      {"https://example.com#a", "https://example.com/#b", false},
      {"*://example.com", "ftp://example.com/", true},
      {"https://[::1]", "https://[::1]/", true},
      // Paths are judged with "." and ".." removed, as a client sends them.
      {"https://example.com/public/*", "https://example.com/public/../private", false},
      {"https://example.com/public/*", "https://example.com/public/%2E%2e/private", false},
      {"https://example.com/public/*", "https://example.com/public/x/./../y", true},
      {"https://example.com/private/*", "https://example.com/public/../private/key", true},
      // "\" ends the host of a web URL like "/": what follows it is path, whatever it looks like.
      {"https://*.example.com", "https://api.example.com\\@evil.net/", true},
      {"https://evil.net", "https://api.example.com\\@evil.net/", false},
      {"https://example.com/a/b", "https://example.com\\a\\b", true},
      // Numeric host forms are the address they stand for.
      {"http://127.0.0.1", "http://2130706433/", true},
      {"http://127.0.0.1", "http://0x7f.1/", true},
      {"http://[::1]", "http://[0:0:0::1]/", true},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, TextThatIsNoAbsoluteUrlMatchesNothing) {
  auto any = UrlPattern::compile("*://*:*/*");
  ASSERT_TRUE(any.has_value());
  EXPECT_TRUE(any->matches(std::string_view("https://example.com/x")));
  EXPECT_FALSE(any->matches(std::string_view("/relative/path")));
}

TEST(UrlPattern, RejectsMalformedPatterns) {
  // Each must fail rather than compile into a pattern that admits more than was written.
  for (const char* text : {"example.com", "://example.com", "https://", "https://example.com:port",
                           "https://example.com:70000", "ht tp://example.com"}) {
    EXPECT_FALSE(UrlPattern::compile(text).has_value()) << text;
  }
}

}  // namespace
