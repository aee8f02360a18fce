// Parsing the compiled policy, adding a page's sources and nonces, and writing the header.
#include "framework/serving/policy.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using framework::serving::add_policy_sources;
using framework::serving::NonceSource;
using framework::serving::PolicyMap;

using Sources = std::vector<std::string>;

// Counts up from `first`, so tests can predict every nonce.
NonceSource counting(std::uint64_t first) {
  // The lambda owns a mutable copy of `first` and returns it before incrementing, so
  // `counting(41)` yields 41, 42, … and never reports failure.
  return [next = first]() mutable -> std::optional<std::uint64_t> { return next++; };
}

TEST(PolicyMap, ParsesDirectivesAndWritesThemBackInOrder) {
  const std::string policy =
      "default-src 'self'; connect-src 'self' https://a.example https://*.a.example wss://*.b.example; "
      "img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-eval'; "
      "frame-src https://*.video.example https://v.example";
  const PolicyMap map = PolicyMap::parse(policy);
  ASSERT_EQ(map.directives().size(), 6u);
  EXPECT_EQ(*map.find("connect-src"), (Sources{"'self'", "https://a.example", "https://*.a.example", "wss://*.b.example"}));
  EXPECT_EQ(*map.find("frame-src"), (Sources{"https://*.video.example", "https://v.example"}));
  EXPECT_EQ(map.find("object-src"), nullptr);
  // The output matches the input exactly because the input already uses single spaces and "; "
  // separators, and the map keeps the directives in their original order.
  EXPECT_EQ(map.header(), policy);
}

TEST(PolicyMap, ToleratesLooseWhiteSpaceAndRepeatedDirectives) {
  // Blank segments such as ";;" and extra white space are dropped, and a directive with no sources
  // keeps only its bare name.
  const PolicyMap map = PolicyMap::parse("  default-src   'self' ;; img-src a;img-src b c;upgrade-insecure-requests; ");
  EXPECT_EQ(*map.find("default-src"), (Sources{"'self'"}));
  EXPECT_EQ(*map.find("img-src"), (Sources{"b", "c"})) << "a later directive replaces an earlier one";
  // The replaced img-src keeps the position of its first occurrence, ahead of
  // upgrade-insecure-requests.
  EXPECT_EQ(map.header(), "default-src 'self'; img-src b c; upgrade-insecure-requests");
}

TEST(AddPolicySources, AppendsSelfNoncesThenHashes) {
  PolicyMap map = PolicyMap::parse("default-src 'self'; script-src 'unsafe-eval'");
  std::string page = "<script nonce=\"__SCRIPT_NONCE__\">a()</script><script nonce=\"__SCRIPT_NONCE__\">b()</script>";
  // The expected order is the existing sources, then 'self', then one 'nonce-N' per placeholder in
  // page order, then the hashes as given. Here `counting(41)` turns the two placeholders into 41
  // and 42.
  add_policy_sources(page, "__SCRIPT_NONCE__", map, "script-src", {"'sha256-x'", "'sha256-y'"}, counting(41));
  EXPECT_EQ(page, "<script nonce=\"41\">a()</script><script nonce=\"42\">b()</script>");
  EXPECT_EQ(*map.find("script-src"),
            (Sources{"'unsafe-eval'", "'self'", "'nonce-41'", "'nonce-42'", "'sha256-x'", "'sha256-y'"}));
}

TEST(AddPolicySources, SelfIsNotRepeatedAndMissingDirectivesAreCreated) {
  PolicyMap map = PolicyMap::parse("script-src 'self' 'unsafe-eval'");
  std::string page = "no placeholders";
  // 'self' is already present and the page has no placeholder, so only the hash is appended and no
  // nonce is drawn.
  add_policy_sources(page, "__SCRIPT_NONCE__", map, "script-src", {"'sha256-h'"}, counting(1));
  EXPECT_EQ(*map.find("script-src"), (Sources{"'self'", "'unsafe-eval'", "'sha256-h'"}));

  std::string styled = "<style nonce=\"__STYLE_NONCE__\"></style>";
  // style-src did not exist, so it is created after script-src in the header and starts with
  // 'self'.
  add_policy_sources(styled, "__STYLE_NONCE__", map, "style-src", {}, counting(7));
  EXPECT_EQ(*map.find("style-src"), (Sources{"'self'", "'nonce-7'"}));
  EXPECT_EQ(map.header(), "script-src 'self' 'unsafe-eval' 'sha256-h'; style-src 'self' 'nonce-7'");
}

TEST(AddPolicySources, NothingToAddLeavesTheMapAlone) {
  PolicyMap map = PolicyMap::parse("default-src 'self'");
  std::string page = "<p>__STYLE_NONCE__</p>";
  // The page holds a different placeholder from the one searched for and there are no hashes, so
  // script-src is not created at all.
  add_policy_sources(page, "__SCRIPT_NONCE__", map, "script-src", {}, counting(1));
  EXPECT_EQ(map.header(), "default-src 'self'");
  EXPECT_EQ(page, "<p>__STYLE_NONCE__</p>");
}

TEST(AddPolicySources, ANonceThatLooksLikeThePlaceholderIsNotReplacedAgain) {
  // The search must resume behind each inserted nonce.
  PolicyMap map;
  std::string page = "1 1";
  // The first "1" becomes nonce 1. Restarting the search at that inserted text would match it
  // again; resuming behind it finds the second "1", which becomes 2.
  add_policy_sources(page, "1", map, "script-src", {}, counting(1));
  EXPECT_EQ(page, "1 2");
  EXPECT_EQ(*map.find("script-src"), (Sources{"'self'", "'nonce-1'", "'nonce-2'"}));
}

TEST(AddPolicySources, FailedRandomSourceGrantsNoNonce) {
  // Failing closed: the marked element loses its nonce instead of running under a known one.
  PolicyMap map = PolicyMap::parse("script-src 'self'");
  std::string page = "<script nonce=\"__SCRIPT_NONCE__\"></script>";
  // The source returns an empty optional, so the placeholder is replaced with an empty string and
  // no nonce source is added.
  add_policy_sources(page, "__SCRIPT_NONCE__", map, "script-src", {}, [] { return std::optional<std::uint64_t>(); });
  EXPECT_EQ(page, "<script nonce=\"\"></script>");
  EXPECT_EQ(map.header(), "script-src 'self'");
}

TEST(AddPolicySources, SystemNoncesAreFreshDecimalNumbers) {
  PolicyMap map;
  std::string page;
  for (int i = 0; i < 20; ++i) page += "[__SCRIPT_NONCE__]";
  // No nonce source is passed, so the function's default one is used; the test checks only the
  // shape and uniqueness of the values.
  add_policy_sources(page, "__SCRIPT_NONCE__", map, "script-src", {});
  // Up to 20 digits allows any 64-bit unsigned value; the largest, 18446744073709551615, has 20.
  const std::regex nonce(R"(\[(\d{1,20})\])");
  Sources expected = {"'self'"};
  std::set<std::string> distinct;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), nonce); it != std::sregex_iterator(); ++it) {
    expected.push_back("'nonce-" + (*it)[1].str() + "'");
    distinct.insert((*it)[1]);
  }
  // Twenty distinct values show that no nonce repeats within one call.
  EXPECT_EQ(distinct.size(), 20u) << page;
  EXPECT_EQ(*map.find("script-src"), expected) << "one source per nonce, in page order";
}

}  // namespace
