#include "framework/context/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using framework::context::Url;

void expect_same_parts(const Url& a, const Url& b, const std::string& trace) {
  EXPECT_EQ(a.scheme, b.scheme) << trace;
  EXPECT_EQ(a.username, b.username) << trace;
  EXPECT_EQ(a.password, b.password) << trace;
  EXPECT_EQ(a.host, b.host) << trace;
  EXPECT_EQ(a.port, b.port) << trace;
  EXPECT_EQ(a.path, b.path) << trace;
  EXPECT_EQ(a.query, b.query) << trace;
  EXPECT_EQ(a.fragment, b.fragment) << trace;
}

// A check judges the parsed parts and the client receives their text: parsing that text again
// must give the same parts, or the client reaches something the check never saw.
TEST(Url, SerialisingThenParsingGivesTheSameUrl) {
  struct Case {
    std::string text;
    std::string serialised;
  };
  const std::vector<Case> cases = {
      {"h:////", "h:////"},                // empty host, path "//"
      {"x:////p", "x:////p"},              // the path must not become the host "p"
      {"x://u@/p", "x://u@/p"},            // credentials with an empty host
      {"x://u:pw@/p", "x://u:pw@/p"},
      {"x://:5/p", "x://:5/p"},            // a port with an empty host
      {"x://h", "x://h"},
      {"x:p", "x:p"},
      {"x://", "x:"},                      // nothing in the authority at all: same parts
      {"file:////share/x", "file:////share/x"},
      {"https://a@b@EXAMPLE.com:443/a/../b?q#f", "https://a%40b@example.com/b?q#f"},
      {"http:\\\\example.com\\a", "http://example.com/a"},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error();
    const std::string text = url->to_string();
    EXPECT_EQ(text, c.serialised) << c.text;
    const auto again = Url::parse(text);
    ASSERT_TRUE(again.has_value()) << text;
    expect_same_parts(*url, *again, c.text);
    EXPECT_EQ(again->to_string(), text);
  }
}

// Hosts that no serialised form could carry unchanged are refused instead: a ":" would pass for
// the port's separator, control characters and blanks at the end would be trimmed.
TEST(Url, RefusesHostsThatWouldReadDifferentlyAgain) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"x://a:b:/p", "invalid domain character"},
      {"x://u\x99" "bd::", "invalid domain character"},
      {std::string("x://\0\0:", 8), "invalid domain character"},
      {"x://h\x01/p", "invalid domain character"},
      {"x://a b/", "invalid domain character"},
      {"x://a:b/p", "invalid port number"},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_FALSE(url.has_value()) << c.text << " parsed as " << url->to_string();
    EXPECT_EQ(url.error(), c.error) << c.text;
  }
  // Inside brackets a ":" belongs to the address.
  const auto bracketed = Url::parse("x://[a:b]:7/p");
  ASSERT_TRUE(bracketed.has_value());
  EXPECT_EQ(bracketed->host, "[a:b]");
  EXPECT_EQ(bracketed->port, 7);
}

}  // namespace
