/*
 * Tests the command authority built from a resolved ACL. resolve_access picks the stored grants
 * whose window or web-view label patterns and execution context admit a call, and a deny entry for
 * the same key overrides every allow entry. The fixtures build a small ACL through the grant
 * helper, lock the authority's mutex around each resolve_access call, and read the returned grant
 * pointers as scope ids. command_scope and global_scope turn the JSON values of those grants'
 * scopes, or of a named global scope, into a caller-chosen entry type through its from_json. The
 * tests count those conversions to show that each result is cached per entry type.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/acl/command_authority.h"
#include "framework/scope/url_pattern.h"

namespace {

using framework::json;
using framework::acl::build_command_authority;
using framework::acl::CommandAuthority;
using framework::acl::ExecutionContext;
using framework::acl::LabelPattern;
using framework::acl::Origin;
using framework::acl::PermissionCatalogue;
using framework::acl::ResolvedAcl;
using framework::acl::ResolvedCommand;
using framework::acl::ResolvedScope;
using framework::scope::ScopeContext;

// Builds one grant. An empty scope_id means the grant carries no scope, and each text is compiled
// into a label pattern. A remote URL pattern replaces the context with one that matches remote
// origins; without it the context stays default, which the case table shows refusing remote
// origins.
ResolvedCommand grant(std::optional<std::uint64_t> scope_id, std::vector<const char*> windows,
                      std::vector<const char*> webviews = {}, std::optional<const char*> remote = std::nullopt) {
  ResolvedCommand command;
  command.scope_id = scope_id;
  for (const char* text : windows) command.window_patterns.push_back(LabelPattern::compile(text));
  for (const char* text : webviews) command.webview_patterns.push_back(LabelPattern::compile(text));
  // value() throws when the pattern does not compile, so a malformed remote text fails the test
  // while the ACL is being built.
  if (remote) command.context = ExecutionContext::remote_matching(framework::scope::UrlPattern::compile(*remote).value());
  return command;
}

ResolvedAcl sample_acl() {
  ResolvedAcl acl;
  // Each key maps to a list of grants, and any one of them may admit a call.
  acl.allowed_commands["plugin:a|local"] = {grant(std::nullopt, {"main"})};
  acl.allowed_commands["plugin:a|remote"] = {grant(std::nullopt, {"main"}, {}, "https://*.example.com")};
  // Grant 1 admits local calls from "main", grant 2 admits only remote calls from hosts matching
  // the pattern, and grant 3 admits windows whose label fits "tool-*".
  acl.allowed_commands["plugin:a|mixed"] = {grant(1, {"main"}), grant(2, {"main"}, {}, "https://*.example.com"),
                                            grant(3, {"tool-*"})};
  // No case uses a window called "nothing", so only the web-view pattern can admit here; "panel-?"
  // takes exactly one character, so "panel-1" is admitted and "panel-10" is not.
  acl.allowed_commands["plugin:a|webview"] = {grant(std::nullopt, {"nothing"}, {"panel-?"})};
  acl.allowed_commands["plugin:a|group"] = {grant(std::nullopt, {"main"}), grant(std::nullopt, {"main"}),
                                            grant(std::nullopt, {"main"})};
  // The key is allowed for every label and denied for every label, so the cases can show which
  // list wins.
  acl.allowed_commands["plugin:a|denied"] = {grant(std::nullopt, {"*"})};
  acl.denied_commands["plugin:a|denied"] = {grant(std::nullopt, {"*"})};
  return acl;
}

class Authority : public ::testing::Test {
 protected:
  // Rebuilt for each test from an empty catalogue, so no test sees another's state.
  std::unique_ptr<CommandAuthority> authority_ =
      build_command_authority(PermissionCatalogue{}, sample_acl(), framework::system::PathResolver("test"));

  // The scope ids (0 for none) of the grants that admit the call, in the order they come back.
  std::optional<std::vector<std::size_t>> admitted(const std::string& key, const char* window, const char* webview,
                                                   const Origin& origin) {
    // resolve_access is called with the authority's own mutex held, as every call site in these
    // tests does.
    std::lock_guard lock(authority_->mutex());
    const auto grants = authority_->resolve_access(key, window, webview, origin);
    if (!grants) return std::nullopt;
    std::vector<std::size_t> ids;
    // A grant without a scope reports 0, so Ids{0} means one admitting grant with no scope.
    for (const ResolvedCommand* grant : *grants) ids.push_back(static_cast<std::size_t>(grant->scope_id.value_or(0)));
    return ids;
  }
};

TEST_F(Authority, ResolvesTheGrantsThatAdmitACall) {
  const Origin local{true, "torvi://localhost/"};
  const Origin remote{false, "https://api.example.com/page"};
  const Origin stranger{false, "https://evil.net/"};
  using Ids = std::vector<std::size_t>;
  struct Case {
    const char* key;
    const char* window;
    const char* webview;
    Origin origin;
    std::optional<Ids> scope_ids;  // scope ids of the admitting grants (0 for none); absent: refused
  };
  const Case cases[] = {
      {"plugin:a|local", "main", "main", local, Ids{0}},
      {"plugin:a|local", "other", "other", local, std::nullopt},   // another window
      {"plugin:a|local", "Main", "Main", local, std::nullopt},     // labels are case-sensitive
      {"plugin:a|local", "main", "main", remote, std::nullopt},    // local grants refuse other origins
      {"plugin:a|remote", "main", "main", remote, Ids{0}},
      {"plugin:a|remote", "main", "main", stranger, std::nullopt},
      {"plugin:a|remote", "main", "main", local, std::nullopt},
      {"plugin:a|mixed", "main", "main", local, Ids{1}},
      {"plugin:a|mixed", "main", "main", remote, Ids{2}},
      {"plugin:a|mixed", "tool-3", "x", local, Ids{3}},
      // A matching web-view pattern admits even when no window pattern matches.
      {"plugin:a|webview", "main", "panel-1", local, Ids{0}},
      {"plugin:a|webview", "main", "panel-10", local, std::nullopt},
      // Identical entries come back together, in stored order, for one admission.
      {"plugin:a|group", "main", "main", local, Ids{0, 0, 0}},
      // Denied wins although the key is also allowed for every window.
      {"plugin:a|denied", "main", "main", local, std::nullopt},
      {"plugin:a|missing", "main", "main", local, std::nullopt},
      {"plugin:A|local", "main", "main", local, std::nullopt},
      {"plugin:a", "main", "main", local, std::nullopt},
  };
  // The key and window are streamed into the failure message, so a failing row can be told apart
  // from the others.
  for (const auto& c : cases) {
    EXPECT_EQ(admitted(c.key, c.window, c.webview, c.origin), c.scope_ids) << c.key << " from " << c.window;
  }
}

// The result holds pointers, so equality compares addresses: both calls return the same stored
// grants, and rising addresses show they come back in stored order.
TEST_F(Authority, GrantsPointIntoTheAuthorityInStoredOrder) {
  std::lock_guard lock(authority_->mutex());
  // An origin marked local with an empty URL still passes these local grants.
  const auto first = authority_->resolve_access("plugin:a|group", "main", "main", Origin{true, ""});
  const auto again = authority_->resolve_access("plugin:a|group", "main", "main", Origin{true, ""});
  ASSERT_TRUE(first && again);
  ASSERT_EQ(first->size(), 3u);
  EXPECT_EQ(*first, *again);  // the same stored entries, not copies
  EXPECT_LT((*first)[0], (*first)[1]);
  EXPECT_LT((*first)[1], (*first)[2]);
}

// app_manifest_present is true only when the catalogue holds a manifest under "__app-acl__"; an
// unrelated manifest such as "core:window" does not count.
TEST(AuthorityCatalogue, ReportsTheApplicationManifest) {
  const auto paths = framework::system::PathResolver("test");
  auto empty = build_command_authority(PermissionCatalogue{}, ResolvedAcl{}, paths);
  PermissionCatalogue other;
  other.manifests["core:window"] = {};
  auto without = build_command_authority(other, ResolvedAcl{}, paths);
  PermissionCatalogue with = other;
  with.manifests["__app-acl__"] = {};
  auto present = build_command_authority(with, ResolvedAcl{}, paths);

  // std::scoped_lock takes all three mutexes together with its deadlock-avoiding acquisition.
  std::scoped_lock lock(empty->mutex(), without->mutex(), present->mutex());
  EXPECT_FALSE(empty->app_manifest_present());
  EXPECT_FALSE(without->app_manifest_present());
  EXPECT_TRUE(present->app_manifest_present());
}

// An entry type that counts its conversions and refuses numbers.
struct CountingEntry {
  // A static counter shared by every test; AuthorityScopes::SetUp resets it so each count starts
  // at zero.
  static inline int conversions = 0;
  std::string text;
  static std::expected<CountingEntry, std::string> from_json(const json& value, const ScopeContext&) {
    ++conversions;
    // Numbers are refused so that the tests can make a scope fail to convert.
    if (value.is_number()) return std::unexpected("a number is no entry");
    // dump() of a JSON string keeps its quotes, which is why the expected texts read "\"b1\"".
    return CountingEntry{value.dump()};
  }
};

// A second entry type over the same values, cached apart from the first.
struct OtherEntry {
  std::string text;
  static std::expected<OtherEntry, std::string> from_json(const json& value, const ScopeContext&) {
    return OtherEntry{"other " + value.dump()};
  }
};

std::vector<std::string> texts(const std::vector<CountingEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.text);
  return out;
}

class AuthorityScopes : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingEntry::conversions = 0;
    ResolvedAcl acl;
    // Stored order is scope 2, no scope, scope 1, then id 99, which has no entry in
    // command_scopes. Scope 3 is reached only by a grant built inside a test.
    acl.allowed_commands["plugin:a|x"] = {grant(2, {"main"}), grant(std::nullopt, {"main"}), grant(1, {"main"}),
                                          grant(99, {"main"})};
    acl.command_scopes[1] = ResolvedScope{{json("a1"), json("a2")}, {json("d1")}};
    acl.command_scopes[2] = ResolvedScope{{json("b1")}, {json("d2"), json("d3")}};
    acl.command_scopes[3] = ResolvedScope{{json(5)}, {}};
    acl.global_scopes["fs"] = ResolvedScope{{json("g1")}, {json("gd")}};
    // The string converts, but the number 7 fails CountingEntry.
    acl.global_scopes["broken"] = ResolvedScope{{json("ok"), json(7)}, {}};
    authority_ = build_command_authority(PermissionCatalogue{}, std::move(acl), framework::system::PathResolver("t"));
    std::lock_guard lock(authority_->mutex());
    // value() requires the key to be admitted. All four grants admit "main" from a local origin,
    // so grants_ holds four pointers in stored order.
    grants_ = authority_->resolve_access("plugin:a|x", "main", "main", Origin{true, ""}).value();
  }
  std::unique_ptr<CommandAuthority> authority_;
  std::vector<const ResolvedCommand*> grants_;
};

TEST_F(AuthorityScopes, JoinsTheScopesOfTheAdmittingGrantsInOrder) {
  // Grant order: scope 2, no scope (skipped), scope 1, an unknown id (skipped).
  auto lists = authority_->command_scope<CountingEntry>(grants_);
  ASSERT_TRUE(lists.has_value()) << lists.error();
  EXPECT_EQ(texts(lists->allow), (std::vector<std::string>{"\"b1\"", "\"a1\"", "\"a2\""}));
  EXPECT_EQ(texts(lists->deny), (std::vector<std::string>{"\"d2\"", "\"d3\"", "\"d1\""}));
  // Six conversions: "b1", "d2" and "d3" from scope 2, then "a1", "a2" and "d1" from scope 1. The
  // grant with no scope and the unknown id convert nothing.
  EXPECT_EQ(CountingEntry::conversions, 6);

  // A call admitted only by grants without a scope has an empty command scope.
  auto unscoped = authority_->command_scope<CountingEntry>({grants_[1]});
  ASSERT_TRUE(unscoped.has_value());
  EXPECT_TRUE(unscoped->allow.empty() && unscoped->deny.empty());
}

TEST_F(AuthorityScopes, ConvertsEachScopeOncePerEntryType) {
  ASSERT_TRUE(authority_->command_scope<CountingEntry>(grants_).has_value());
  ASSERT_TRUE(authority_->global_scope<CountingEntry>("fs").has_value());
  const int after_first_use = CountingEntry::conversions;
  // Eight conversions: the six command-scope values plus "g1" and "gd" from the global "fs" scope.
  EXPECT_EQ(after_first_use, 8);
  for (int i = 0; i < 3; ++i) {
    auto again = authority_->command_scope<CountingEntry>(grants_);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->allow.size(), 3u);
    auto global = authority_->global_scope<CountingEntry>("fs");
    ASSERT_TRUE(global.has_value());
    EXPECT_EQ(texts(global->allow), std::vector<std::string>{"\"g1\""});
    EXPECT_EQ(texts(global->deny), std::vector<std::string>{"\"gd\""});
  }
  // Three more rounds of both reads add no conversion, so the results come from a cache.
  EXPECT_EQ(CountingEntry::conversions, after_first_use);

  // The same values read as another entry type are converted for that type.
  auto other = authority_->command_scope<OtherEntry>(grants_);
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->allow.size(), 3u);
  EXPECT_EQ(other->allow[0].text, "other \"b1\"");
}

TEST_F(AuthorityScopes, AValueThatDoesNotConvertFailsTheRead) {
  // Built outside the authority; its scope id 3 holds only the number 5 as an allow value.
  ResolvedCommand scoped = grant(3, {"main"});
  for (int i = 0; i < 2; ++i) {  // not cached as a success, so it fails the same way again
    auto lists = authority_->command_scope<CountingEntry>({&scoped});
    ASSERT_FALSE(lists.has_value());
    // The entry type's own message is returned behind the prefix "error deserializing scope: ".
    EXPECT_EQ(lists.error(), "error deserializing scope: a number is no entry");
  }
  // "broken" fails on its second value, 7, after the string "ok" has converted.
  auto global = authority_->global_scope<CountingEntry>("broken");
  ASSERT_FALSE(global.has_value());
  EXPECT_EQ(global.error(), "error deserializing scope: a number is no entry");
}

TEST_F(AuthorityScopes, ACapabilityWithoutAGlobalScopeGetsEmptyLists) {
  // No global scope is stored under "http", yet the read succeeds with empty lists and converts
  // nothing.
  auto lists = authority_->global_scope<CountingEntry>("http");
  ASSERT_TRUE(lists.has_value());
  EXPECT_TRUE(lists->allow.empty() && lists->deny.empty());
  EXPECT_EQ(CountingEntry::conversions, 0);
}

}  // namespace
