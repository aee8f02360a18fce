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
      // Deny entries see the path a client would send, not the text.
      {"https://api.example.com/public/../private/key",
       "url not allowed on the configured scope: https://api.example.com/public/../private/key"},
      {"https://api.example.com/public\\..\\private/key",
       "url not allowed on the configured scope: https://api.example.com/public\\..\\private/key"},
      // "\" ends the host: admin.example.com is asked for, whatever follows.
      {"https://admin.example.com\\@api.example.com/",
       "url not allowed on the configured scope: https://admin.example.com\\@api.example.com/"},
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

TEST_F(HttpScope, AnAdmittedUrlComesBackInTheFormToFetch) {
  ScopeLists<HttpScopeEntry> command;
  command.allow.push_back(entry(json("http://*.example.com")));
  command.allow.push_back(entry(json("http://127.0.0.1:8080/public/*")));
  const ScopeLists<HttpScopeEntry> none;
  struct Case {
    const char* url;
    const char* fetched;
  };
  const Case cases[] = {
      // A client that took "\" for path would connect to 127.0.0.1 with credentials instead.
      {"http://api.example.com\\@127.0.0.1:8080/secret", "http://api.example.com/@127.0.0.1:8080/secret"},
      {"http:\\\\API.example.com\\a\\b", "http://api.example.com/a/b"},
      {"http://127.0.0.1:8080/public/x/../y", "http://127.0.0.1:8080/public/y"},
      {"http://127.0.0.1:8080\\public\\@127.0.0.1:9090/public/x", "http://127.0.0.1:8080/public/@127.0.0.1:9090/public/x"},
      {"http://0x7f.0.0.1:8080/public/y", "http://127.0.0.1:8080/public/y"},
      {"  http://api.example.com:80/a?b#c\n", "http://api.example.com/a?b#c"},
  };
  for (const auto& c : cases) {
    auto checked = check_http_url(c.url, command, none);
    ASSERT_TRUE(checked.has_value()) << c.url << ": " << checked.error();
    EXPECT_EQ(checked->to_string(), c.fetched) << c.url;
  }

  for (const char* url : {"http://127.0.0.1:8080/public/../private", "http://127.0.0.1:8080/public/%2e%2e/private",
                          "http://127.0.0.1:8080/public\\..\\private"}) {
    auto checked = check_http_url(url, command, none);
    ASSERT_FALSE(checked.has_value()) << url << " as " << checked->to_string();
    EXPECT_EQ(checked.error(), std::string("url not allowed on the configured scope: ") + url);
  }
  // Blanks inside a web URL are refused rather than cut somewhere.
  for (const char* url : {"http://api.example.com/a b", "http://api.example.com/a\tb", "http://api.example.com/a\r\nX: y",
                          "http://api.example.com/\x7f"}) {
    auto checked = check_http_url(url, command, none);
    ASSERT_FALSE(checked.has_value()) << url;
    EXPECT_EQ(checked.error(), std::string("url contains whitespace or a control character: ") + url);
  }
}

TEST_F(HttpScope, EmptyScopesAdmitNoWebUrl) {
  const ScopeLists<HttpScopeEntry> none;
  EXPECT_EQ(check_http_url("https://example.com/", none, none).error(),
            "url not allowed on the configured scope: https://example.com/");
  EXPECT_FALSE(check_http_url("no url at all", none, none).has_value());
}

}  // namespace
