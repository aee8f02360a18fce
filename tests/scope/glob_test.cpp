#include <gtest/gtest.h>

#include <string>

#include "framework/scope/path_glob.h"
#include "framework/scope/text_glob.h"

namespace {

using framework::scope::PathGlob;
using framework::scope::TextGlob;

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(TextGlob, MatchesWholeTextCaseSensitively) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},       // labels are compared by their bytes
      {"main", "main2", false},      // whole text, not a prefix
      {"main", "xmain", false},
      {"*", "", true},
      {"*", "any/thing.at all", true},  // `*` crosses separators and dots
      {"win-*", "win-1", true},
      {"win-*", "win-", true},
      {"win-*", "wi", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*bc", "abcbc", true},        // needs backtracking past the first "bc"
      {"?", "", false},
      {"??", "ab", true},
      {"??", "abc", false},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"w[!0-9]", "wx", true},
      {"w[!0-9]", "w7", false},
      {"w[]]", "w]", true},           // a "]" first in a class is a member
      {"w[ab", "w[ab", true},         // an unclosed class is literal text
      {"w[ab", "wa", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"https://*", "https://example.com/a/b?c#d", true},
      {"https://*", "http://example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextGlob::compile(c.pattern).matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(PathGlob, FollowsThePathRules) {
  const GlobCase cases[] = {
      // A folder's own pattern admits the folder only.
      {"/app/data", "/app/data", true},
      {"/app/data", "/app/data/x", false},
      {"/app/data", "/app", false},
      // "/*": direct children only.
      {"/app/data/*", "/app/data/games", true},
      {"/app/data/*", "/app/data/games/archive.zip", false},
      {"/app/data/*", "/app/data", false},
      // "/**": everything below at any depth, not the folder itself.
      {"/app/data/**", "/app/data/games", true},
      {"/app/data/**", "/app/data/games/torvirush/bin/game.exe", true},
      {"/app/data/**", "/app/data", false},
      {"/app/data/**", "/app/database", false},
      {"/app/**/game.exe", "/app/game.exe", true},  // an inner ** may stand for no component
      {"/app/**/game.exe", "/app/a/b/game.exe", true},
      {"/app/**/game.exe", "/app/a/b/game.dll", false},
      // ASCII letter case is ignored; "\" is part of a name, as it is to the system.
      {"/App/Data/**", "/app/DATA/Games", true},
      {"/app/data/games\\torvirush/*", "/app/data/games/torvirush/file", false},
      {"/app/data/games\\torvirush/*", "/app/data/games\\torvirush/file", true},
      {"/app/data/games/torvirush", "\\app\\data\\games\\torvirush", false},
      {"/app/data/*", "/app/data/games\\..\\..\\etc", true},  // one name in the folder
      {"/app/data/*", "/app/data/a\\b/c", false},
      // `*` and `?` stay within one component; a leading dot needs no literal match.
      {"/app/*.zip", "/app/game.zip", true},
      {"/app/*.zip", "/app/sub/game.zip", false},
      {"/app/?", "/app/a", true},
      {"/app/?", "/app/ab", false},
      {"/app/*", "/app/.hidden", true},
      {"/app/**", "/app/.config/x", true},
      // Relative patterns never match absolute paths, and the other way round.
      {"games/torvirush", "/app/games/torvirush", false},
      {"read", "read", true},
      {"/read", "read", false},
      // ".." is folded before matching, so it cannot leave an admitted folder.
      {"/app/data/**", "/app/data/../../etc/passwd", false},
      {"/app/data/**", "/app/data/games/../x", true},
      {"/app/data/**", "/app/data/games/..", false},   // that is the folder itself
      {"/app/data/**", "/app/data/../..\\etc", false},  // "..\\etc" is a name below the root
      {"/app/data/**", "/app/./data/./x", true},
      {"/app/x/../data/*", "/app/data/y", true},  // a pattern's own ".." is folded too
      // Many "**" against a deep path that almost matches: every split would be tried by a
      // backtracking matcher, which never finishes here.
      {"/**/a/**/a/**/a/**/a/**/a/**/a/**/b", "/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/c", false},
      {"/**/a/**/a/**/a/**/a/**/a/**/a/**/b", "/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/b", true},
      {"/**/**/**/**", "/a", true},
      {"/x/**/**", "/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathGlob::compile(c.pattern).matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(PathGlob, AnEscapedLiteralMatchesOnlyItself) {
  struct Case {
    const char* literal;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"/picked/a[bc].txt", "/picked/a[bc].txt", true},
      {"/picked/a[bc].txt", "/picked/ab.txt", false},
      {"/picked/*", "/picked/*", true},
      {"/picked/*", "/picked/other", false},
      {"/picked/?", "/picked/x", false},
      {"/picked/]x[", "/picked/]x[", true},
      {"/picked/[!a]", "/picked/b", false},
      {"/picked/**", "/picked/a/b", false},
      {"/Picked/A*", "/picked/a*", true},  // letter case is still ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathGlob::compile(PathGlob::escape(c.literal)).matches(c.text), c.matches) << c.literal << " vs " << c.text;
  }
  // Below an escaped folder, a pattern keeps its wildcards.
  const PathGlob below = PathGlob::compile(PathGlob::escape("/data/[x]") + "/**");
  EXPECT_TRUE(below.matches("/data/[x]/a/b"));
  EXPECT_FALSE(below.matches("/data/x/a"));
}

}  // namespace
