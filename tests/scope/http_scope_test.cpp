#include <gtest/gtest.h>

#include "framework/scope/http_scope.h"
#include "framework/system/paths.h"

namespace {

using framework::json;
using framework::scope::check_http_url;
using framework::scope::HttpScopeEntry;
using framework::scope::ScopeContext;
using framework::scope::ScopeLists;

class HttpScope : public ::testing::Test {
 protected:
  HttpScopeEntry entry(const json& value) {
    auto converted = HttpScopeEntry::from_json(value, ScopeContext{paths_});
    EXPECT_TRUE(converted.has_value()) << value.dump() << ": " << converted.error();
    return std::move(converted.value());
  }
  framework::system::PathResolver paths_{"test"};
};

TEST_F(HttpScope, EntriesComeFromTextsOrTheUrlMember) {
  EXPECT_EQ(entry(json("https://a.example")).pattern.text(), "https://a.example");
  EXPECT_EQ(entry(json{{"url", "https://*.example"}}).pattern.text(), "https://*.example");
  struct Case {
    json value;
    const char* reason;
  };
  const Case cases[] = {
      {json(1.5), "invalid type: floating point `1.5`, expected a URL pattern or an object with a `url`"},
      {json{{"path", "/x"}}, "missing field `url`"},
      {json("not a pattern"), "URL pattern without \"://\": not a pattern"},
  };
  for (const auto& c : cases) {
    auto converted = HttpScopeEntry::from_json(c.value, ScopeContext{paths_});
    ASSERT_FALSE(converted.has_value()) << c.value.dump();
    EXPECT_EQ(converted.error(), c.reason);
  }
}

TEST_F(HttpScope, ChecksSchemeThenDenyThenAllowAcrossBothScopes) {
  ScopeLists<HttpScopeEntry> command;
  command.allow.push_back(entry(json("https://*.example.com")));
  command.deny.push_back(entry(json("https://admin.example.com")));
  ScopeLists<HttpScopeEntry> global;
  global.allow.push_back(entry(json("http://plain.example.org")));
  global.deny.push_back(entry(json("https://*.example.com/private/*")));

  struct Case {
    const char* url;
    const char* error;  // nullptr: admitted
  };
  const Case cases[] = {
      {"https://api.example.com/v1", nullptr},
      {"http://plain.example.org/x", nullptr},  // admitted by the global scope alone
      {"https://admin.example.com/", "url not allowed on the configured scope: https://admin.example.com/"},
      {"https://api.example.com/private/key",
       "url not allowed on the configured scope: https://api.example.com/private/key"},
      {"https://other.net/", "url not allowed on the configured scope: https://other.net/"},
      {"wss://api.example.com/", "scheme wss not supported"},
      {"ftp://api.example.com/", "scheme ftp not supported"},
      // Answered from the URL itself, whatever the scopes say.
      {"data:text/plain,hello", nullptr},
  };
  for (const auto& c : cases) {
    auto checked = check_http_url(c.url, command, global);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.has_value()) << c.url << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.url;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST_F(HttpScope, EmptyScopesAdmitNoWebUrl) {
  const ScopeLists<HttpScopeEntry> none;
  EXPECT_EQ(check_http_url("https://example.com/", none, none).error(),
            "url not allowed on the configured scope: https://example.com/");
  EXPECT_FALSE(check_http_url("no url at all", none, none).has_value());
}

}  // namespace
