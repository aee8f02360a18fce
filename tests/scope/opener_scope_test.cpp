#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/scope/opener_scope.h"
#include "tests/scope/app_folders_fixture.h"

namespace {

namespace fs = std::filesystem;
using framework::json;
using framework::scope::check_open_path;
using framework::scope::check_open_url;
using framework::scope::OpenerScopeEntry;
using framework::scope::ScopeContext;
using framework::scope::ScopeLists;

class OpenerScope : public torvi_test::AppFolders {
 protected:
  OpenerScopeEntry entry(const json& value) {
    auto converted = OpenerScopeEntry::from_json(value, ScopeContext{paths_});
    EXPECT_TRUE(converted.has_value()) << value.dump() << ": " << converted.error();
    return converted.value_or(OpenerScopeEntry{});
  }
};

TEST_F(OpenerScope, EntriesAreUrlOrPathObjectsWithAnOptionalApplication) {
  const OpenerScopeEntry url = entry(json{{"url", "https://*"}});
  ASSERT_TRUE(url.url.has_value());
  EXPECT_FALSE(url.is_path);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(url.app));

  const OpenerScopeEntry path = entry(json{{"path", "$APPLOCALDATA/**"}, {"app", "viewer"}});
  EXPECT_TRUE(path.is_path);
  EXPECT_EQ(path.path, (framework::scope::ScopePath{app_local_data(), "**"}));
  EXPECT_EQ(std::get<std::string>(path.app), "viewer");

  EXPECT_EQ(std::get<bool>(entry(json{{"url", "x:*"}, {"app", false}}).app), false);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(entry(json{{"url", "x:*"}, {"app", nullptr}}).app));

  for (const json& bad : {json("https://*"), json{{"app", true}}, json{{"url", 5}}, json{{"url", "x"}, {"app", 1}}}) {
    EXPECT_FALSE(OpenerScopeEntry::from_json(bad, ScopeContext{paths_}).has_value()) << bad.dump();
  }
}

TEST_F(OpenerScope, UrlGlobsMatchTheWholeAddressCaseSensitively) {
  ScopeLists<OpenerScopeEntry> global;
  global.allow.push_back(entry(json{{"url", "https://*"}}));
  global.allow.push_back(entry(json{{"url", "mailto:*"}}));
  const ScopeLists<OpenerScopeEntry> command;
  EXPECT_TRUE(check_open_url("https://example.com/a/b?c", std::nullopt, command, global).has_value());
  EXPECT_TRUE(check_open_url("mailto:a@b.c", std::nullopt, command, global).has_value());
  for (const char* url : {"HTTPS://example.com", "file:///etc/passwd", "steam://run/1", "xhttps://x"}) {
    EXPECT_EQ(check_open_url(url, std::nullopt, command, global).error(), std::string("Not allowed to open url ") + url);
  }
}

TEST_F(OpenerScope, TheApplicationOfAnEntryMustFitTheCall) {
  struct Case {
    json app;  // null: the entry names no application
    std::optional<std::string> with;
    bool admitted;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, true},       {nullptr, "firefox", false},
      {true, std::nullopt, true},          {true, "firefox", true},
      {false, std::nullopt, false},        {false, "firefox", false},
      {"firefox", "firefox", true},        {"firefox", "chromium", false},
      {"firefox", std::nullopt, false},
  };
  for (const auto& c : cases) {
    ScopeLists<OpenerScopeEntry> command;
    command.allow.push_back(entry(json{{"url", "https://*"}, {"app", c.app}}));
    const auto checked = check_open_url("https://x.test/", c.with, command, {});
    EXPECT_EQ(checked.has_value(), c.admitted) << c.app.dump() << " with " << c.with.value_or("<none>");
    if (!c.admitted) {
      EXPECT_EQ(checked.error(), "Not allowed to open url https://x.test/" + (c.with ? " with " + *c.with : ""));
    }
  }
}

TEST_F(OpenerScope, DenyEntriesWin) {
  ScopeLists<OpenerScopeEntry> global;
  global.allow.push_back(entry(json{{"url", "https://*"}}));
  ScopeLists<OpenerScopeEntry> command;
  command.deny.push_back(entry(json{{"url", "https://blocked.test/*"}}));
  EXPECT_FALSE(check_open_url("https://blocked.test/x", std::nullopt, command, global).has_value());
  EXPECT_TRUE(check_open_url("https://fine.test/x", std::nullopt, command, global).has_value());
}

TEST_F(OpenerScope, PathsNeedPathEntriesWithTheFileRules) {
  ScopeLists<OpenerScopeEntry> urls_only;
  urls_only.allow.push_back(entry(json{{"url", "*"}}));  // a URL entry never admits a path
  const fs::path game = app_local_data() / "games" / "game.exe";
  EXPECT_EQ(check_open_path(game.string(), std::nullopt, urls_only, {}).error(),
            "Not allowed to open path " + game.string());

  ScopeLists<OpenerScopeEntry> paths;
  paths.allow.push_back(entry(json{{"path", "$APPLOCALDATA/**"}}));
  EXPECT_TRUE(check_open_path(game.string(), std::nullopt, paths, {}).has_value());
  EXPECT_TRUE(check_open_path((app_local_data() / "GAMES/Game.exe").string(), std::nullopt, paths, {}).has_value());
  const std::string outside = (app_local_data() / "games/../../../etc/passwd").string();
  EXPECT_EQ(check_open_path(outside, std::nullopt, paths, {}).error(), "Not allowed to open path " + outside);
  EXPECT_FALSE(check_open_path(game.string(), "viewer", paths, {}).has_value());
}

}  // namespace
