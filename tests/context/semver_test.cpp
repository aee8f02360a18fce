/*
 * Tests SemVer parsing, printing and ordering. version parses text, reports any failure as a test
 * error and still returns a value, so comparisons can run. expect_ascending checks every ordered
 * pair of a chain against the order of their positions. The parse test requires each refused text
 * to give an exact error message.
 */
#include "framework/context/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using framework::context::SemVer;

SemVer version(const std::string& text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  // After a failed parse the EXPECT above has already failed the test; the default SemVer only
  // lets the caller go on.
  return parsed.value_or(SemVer{});
}

// Every pair of a strictly ascending chain must compare as its positions do, both ways round,
// so one list checks transitivity and antisymmetry as well as each step.
void expect_ascending(const std::vector<std::string>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      auto order = version(chain[i]) <=> version(chain[j]);
      // Comparing the positions gives less, equal or greater, and equal on the diagonal, where
      // each version meets itself.
      auto wanted = i <=> j;
      EXPECT_EQ(order, wanted) << chain[i] << " vs " << chain[j];
    }
  }
}

// The last major number is 2^64 − 1, the largest a 64-bit unsigned field holds, so it must parse.
// One more is refused in the parse test.
TEST(SemVerOrder, PreReleasesFollowTheSemanticVersioningExampleChain) {
  // The precedence example of the Semantic Versioning 2.0.0 text, then the numeric fields.
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                    "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "1.10.0", "2.0.0",
                    "18446744073709551615.0.0"});
}

TEST(SemVerOrder, BuildMetadataCountsAfterEverythingElse) {
  // Without build metadata first; then identifiers as for pre-releases, numeric by value.
  expect_ascending({"1.1.1-beta", "1.1.1-beta+build.1", "1.1.1", "1.1.1+0", "1.1.1+00", "1.1.1+2", "1.1.1+10",
                    "1.1.1+build", "1.1.1+build.5", "1.1.1+build.5.x", "1.1.1+build.x", "1.1.2"});
}

TEST(SemVerOrder, EqualityIsTheSameTextRoundTripped) {
  for (const char* text : {"1.1.1", "0.0.0-0", "1.2.3-alpha.1+sha.5114f85", "1.0.0+007"}) {
    EXPECT_EQ(version(text), version(text)) << text;
    EXPECT_EQ(version(text).to_string(), text);
  }
  // Leading zeros in build metadata matter: 7 and 007 are different versions, just as +0 and +00
  // are ordered apart in the chain above.
  EXPECT_NE(version("1.0.0+7"), version("1.0.0+007"));
  EXPECT_NE(version("1.1.1"), version("1.1.1+build.5"));
}

TEST(SemVerParse, RefusesWhatIsNoVersion) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "expected major.minor.patch"},
      {"1.1", "expected major.minor.patch"},
      {"1.1.1.1", "expected major.minor.patch"},
      {"v1.1.1", "invalid major version number"},
      {"1.01.0", "invalid leading zero in minor version number"},
      {"1.1.x", "invalid patch version number"},
      {"1.1.18446744073709551616", "value of patch version number exceeds u64"},
      {"1.1.1-", "invalid pre-release identifier"},
      {"1.1.1-01", "invalid pre-release identifier"},
      {"1.1.1-a..b", "invalid pre-release identifier"},
      {"1.1.1+", "invalid build metadata"},
      {"1.1.1+a_b", "invalid build metadata"},
      {" 1.1.1", "invalid major version number"},
  };
  for (const auto& c : cases) {
    auto parsed = SemVer::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
