#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "framework/scope/fs_scope.h"
#include "tests/scope/app_folders_fixture.h"

namespace {

namespace fs = std::filesystem;
using framework::json;
using framework::scope::check_fs_path;
using framework::scope::FinalLink;
using framework::scope::FsPatternSet;
using framework::scope::FsScopeEntry;
using framework::scope::path_from_argument;
using framework::scope::path_to_test;
using framework::scope::ScopeContext;
using framework::scope::ScopePath;

class FsScope : public torvi_test::AppFolders {
 protected:
  FsScopeEntry entry(const json& value) {
    auto converted = FsScopeEntry::from_json(value, ScopeContext{paths_});
    EXPECT_TRUE(converted.has_value()) << value.dump() << ": " << converted.error();
    return converted.value_or(FsScopeEntry{});
  }

  FsPatternSet set_of(std::initializer_list<const char*> texts) {
    std::vector<FsScopeEntry> entries;
    for (const char* text : texts) entries.push_back(entry(json(text)));
    return FsPatternSet(entries);
  }
};

TEST_F(FsScope, EntriesTakeTheTextOrThePathMemberAndResolveVariables) {
  struct Case {
    json value;
    ScopePath expected;  // the folder a variable stands for, then the pattern below it
  };
  const Case cases[] = {
      {json("$APPLOCALDATA"), {app_local_data(), ""}},
      {json("$APPLOCALDATA/**"), {app_local_data(), "**"}},
      {json{{"path", "$APPCONFIG/*"}}, {root_ / "config" / k_identifier, "*"}},
      {json{{"path", "$APPLOG"}}, {app_local_data() / "logs", ""}},
      {json{{"path", "$HOME/Desktop"}}, {root_ / "home", "Desktop"}},
      // "\\" is part of a name on Linux, so "$HOME\\Desktop" is no variable at all.
      {json{{"path", "$HOME\\Desktop"}}, {"", "$HOME\\Desktop"}},
      // Other members, the base folder included, do not change the path.
      {json{{"baseDir", "AppLocalData"}, {"path", "games/torvirush"}}, {"", "games/torvirush"}},
      {json("read"), {"", "read"}},
      // Only a known variable as the whole first component is replaced.
      {json("$APPLOCALDATAX/x"), {"", "$APPLOCALDATAX/x"}},
      {json("x/$APPLOCALDATA"), {"", "x/$APPLOCALDATA"}},
  };
  for (const auto& c : cases) {
    const FsScopeEntry converted = entry(c.value);
    ASSERT_TRUE(converted.path.has_value()) << c.value.dump();
    EXPECT_EQ(converted.path->literal, c.expected.literal) << c.value.dump();
    EXPECT_EQ(converted.path->pattern, c.expected.pattern) << c.value.dump();
  }
}

TEST_F(FsScope, ValuesOfAnotherFormAreRefusedWithAReason) {
  struct Case {
    json value;
    const char* reason;
  };
  const Case cases[] = {
      {json(5), "invalid type: integer `5`, expected a path or an object with a `path`"},
      {json::array(), "invalid type: sequence, expected a path or an object with a `path`"},
      {json{{"url", "https://x"}}, "missing field `path`"},
      {json{{"path", true}}, "invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    auto converted = FsScopeEntry::from_json(c.value, ScopeContext{paths_});
    ASSERT_FALSE(converted.has_value()) << c.value.dump();
    EXPECT_EQ(converted.error(), c.reason);
  }
}

TEST_F(FsScope, AnEntryWhoseFolderCannotBeNamedAdmitsNothing) {
  // The fixture restores both afterwards.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  const FsScopeEntry unresolved = entry(json("$APPLOCALDATA/**"));
  EXPECT_FALSE(unresolved.path.has_value());
  const FsPatternSet set({unresolved});
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(check_fs_path("/anything", {&set}, {}).has_value());
}

TEST(FsPathArgument, TakesPathsAndFileUrlsOnly) {
  struct Case {
    const char* text;
    std::optional<fs::path> path;  // absent: "URL is not a valid path"
  };
  const Case cases[] = {
      {"/home/u/games/a b.zip", "/home/u/games/a b.zip"},
      {"games/torvirush", "games/torvirush"},
      {"C:\\Users\\u\\game.zip", "C:\\Users\\u\\game.zip"},  // a drive letter is no URL scheme
      {"file:///home/u/a%20b.zip", "/home/u/a b.zip"},
      {"file://localhost/home/u/x", "/home/u/x"},
      {"https://example.com/x", std::nullopt},
      {"asset://localhost/x", std::nullopt},
      {"file://otherhost/share/x", std::nullopt},  // a remote share is not a local path
      {"file:///a%00b", std::nullopt},            // an embedded NUL would cut the path short
  };
  for (const auto& c : cases) {
    auto path = path_from_argument(c.text);
    if (c.path) {
      ASSERT_TRUE(path.has_value()) << c.text << ": " << path.error();
      EXPECT_EQ(*path, *c.path) << c.text;
    } else {
      ASSERT_FALSE(path.has_value()) << c.text;
      EXPECT_EQ(path.error(), "URL is not a valid path");
    }
  }
}

// GNU realpath -m resolves links and folds ".." the way the system walks a path, allowing
// missing components: an independent oracle for the tested form.
std::string realpath_oracle(const fs::path& path) {
  const std::string command = "realpath -m -- '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(FsScope, PathToTestResolvesLinksAndFoldsDotsLikeTheSystem) {
  fs::create_directories(root_ / "a" / "b");
  fs::create_symlink(root_ / "a", root_ / "link_abs");
  fs::create_symlink("a/b", root_ / "link_rel");
  fs::create_symlink(root_ / "nowhere" / "file", root_ / "dangling");
  fs::create_symlink("link_abs", root_ / "chain");
  const fs::path cases[] = {
      root_ / "a" / "b",
      root_ / "a" / "b" / "",
      root_ / "link_abs" / "b",
      root_ / "link_rel" / ".." / "x",  // ".." after a link leaves the link's target
      root_ / "chain" / "b" / "new.txt",
      root_ / "missing" / ".." / "a",
      root_ / "a" / "missing" / ".." / ".." / "y",
      root_ / "dangling",
      root_ / "dangling" / ".." / "z",
      root_ / "." / "a" / "." / "b",
      fs::path("relative") / "x",
  };
  for (const auto& path : cases) {
    const auto tested = path_to_test(path);
    ASSERT_TRUE(tested.has_value()) << path;
    EXPECT_EQ(tested->string(), realpath_oracle(path)) << path;
  }
}

TEST_F(FsScope, AFolderIsAdmittedByItsOwnPathAndItsContentByTheWildcards) {
  const FsPatternSet allow = set_of({"$APPLOCALDATA", "$APPLOCALDATA/*", "$APPLOCALDATA/**"});
  const FsPatternSet only_below = set_of({"$APPLOCALDATA/**"});
  EXPECT_TRUE(check_fs_path(app_local_data(), {&allow}, {}).has_value());
  // Without the folder's own entry, the folder itself is not admitted.
  EXPECT_EQ(check_fs_path(app_local_data(), {&only_below}, {}).error(),
            "forbidden path: " + app_local_data().string());
  EXPECT_TRUE(check_fs_path(app_local_data() / "games" / "torvirush" / "game.zip", {&only_below}, {}).has_value());
}

TEST_F(FsScope, DotDotNeverClimbsOutOfAnAdmittedFolder) {
  fs::create_directories(app_local_data() / "games");
  const FsPatternSet allow = set_of({"$APPLOCALDATA", "$APPLOCALDATA/**"});
  struct Case {
    fs::path path;
    std::optional<fs::path> refused_as;  // absent: admitted
  };
  const Case cases[] = {
      // Existing folders on the way: resolved by the system's rules.
      {app_local_data() / "games/../../../etc/passwd", root_ / "etc/passwd"},
      // Nothing exists below "x": folded lexically, still outside.
      {app_local_data() / "x/../../y", root_ / "data/y"},
      {app_local_data() / "x/../..", root_ / "data"},
      {app_local_data() / "games/../inside.txt", std::nullopt},
      {app_local_data() / "x/y/../../games", std::nullopt},
  };
  for (const auto& c : cases) {
    auto checked = check_fs_path(c.path, {&allow}, {});
    if (c.refused_as) {
      ASSERT_FALSE(checked.has_value()) << c.path;
      EXPECT_EQ(checked.error(), "forbidden path: " + c.refused_as->string());
    } else {
      EXPECT_TRUE(checked.has_value()) << c.path << ": " << checked.error();
    }
  }
}

TEST_F(FsScope, LinksAreJudgedByWhereTheyLead) {
  fs::create_directories(app_local_data() / "games");
  fs::create_directories(root_ / "home" / "secrets");
  fs::create_symlink(root_ / "home" / "secrets", app_local_data() / "escape");
  // A dangling link would let a write create its target outside the folder.
  fs::create_symlink(root_ / "home" / "planted.sh", app_local_data() / "dangling");
  fs::create_symlink(app_local_data() / "games", root_ / "home" / "shortcut");
  fs::create_symlink("loop", app_local_data() / "loop");
  const FsPatternSet allow = set_of({"$APPLOCALDATA", "$APPLOCALDATA/**"});

  EXPECT_EQ(check_fs_path(app_local_data() / "escape" / "key", {&allow}, {}).error(),
            "forbidden path: " + (root_ / "home/secrets/key").string());
  EXPECT_EQ(check_fs_path(app_local_data() / "dangling", {&allow}, {}).error(),
            "forbidden path: " + (root_ / "home/planted.sh").string());
  EXPECT_TRUE(check_fs_path(root_ / "home" / "shortcut" / "game.zip", {&allow}, {}).has_value());
  // A link that cannot be followed to its end is neither allowed nor forbidden: refused as given.
  EXPECT_EQ(check_fs_path(app_local_data() / "loop", {&allow}, {}).error(),
            "forbidden path: " + (app_local_data() / "loop").string());
}

TEST_F(FsScope, AScopePathThroughALinkAlsoAdmitsItsResolvedForm) {
  fs::create_directories(root_ / "real");
  fs::create_symlink(root_ / "real", root_ / "linked");
  FsPatternSet allow;
  allow.add(root_ / "linked" / "**");
  allow.add(root_ / "linked" / "later" / "file.txt");  // the missing rest is appended to the resolved form
  EXPECT_TRUE(check_fs_path(root_ / "real" / "x", {&allow}, {}).has_value());
  EXPECT_TRUE(check_fs_path(root_ / "linked" / "x", {&allow}, {}).has_value());
  EXPECT_TRUE(allow.matches(root_ / "real" / "later" / "file.txt"));
  EXPECT_FALSE(check_fs_path(root_ / "other", {&allow}, {}).has_value());
}

TEST_F(FsScope, FolderNamesAreTakenLiterallyAndOnlyTheRestIsAPattern) {
  // An application folder whose path holds wildcard characters: "d[a]ta" as a pattern would
  // admit the folder "data" beside it, "*" every folder.
  for (const char* name : {"d[a]ta", "*"}) {
    SCOPED_TRACE(name);
    set_env("XDG_DATA_HOME", root_ / name);
    const fs::path folder = root_ / name / k_identifier;
    const FsPatternSet allow = set_of({"$APPLOCALDATA/*.json", "$APPLOCALDATA/games/**"});
    EXPECT_TRUE(allow.matches(folder / "settings.json"));
    EXPECT_TRUE(allow.matches(folder / "games" / "torvirush" / "game.zip"));
    EXPECT_FALSE(allow.matches(root_ / "data" / k_identifier / "settings.json"));
    EXPECT_FALSE(allow.matches(root_ / "other" / k_identifier / "games" / "x"));
  }

  // The same for a literal path reached through a link: its resolved form is literal too.
  fs::create_directories(root_ / "real[1]");
  fs::create_symlink(root_ / "real[1]", root_ / "linked");
  FsPatternSet picked;
  picked.add(ScopePath{root_ / "linked", "**"});
  EXPECT_TRUE(picked.matches(root_ / "real[1]" / "x"));
  EXPECT_TRUE(picked.matches(root_ / "linked" / "x"));
  EXPECT_FALSE(picked.matches(root_ / "real1" / "x"));
}

TEST_F(FsScope, TheCheckGivesThePathAsTestedAndCanKeepAFinalLink) {
  fs::create_directories(app_local_data() / "games" / "torvirush");
  fs::create_symlink(app_local_data() / "games" / "torvirush", root_ / "home" / "game-link");
  fs::create_symlink(root_ / "home", app_local_data() / "to-home");
  const FsPatternSet allow = set_of({"$APPLOCALDATA", "$APPLOCALDATA/**"});

  // ".." after the link leaves the link's target: the path to work on is that one.
  const auto climbed = check_fs_path(root_ / "home" / "game-link" / ".." / "evil", {&allow}, {});
  ASSERT_TRUE(climbed.has_value()) << climbed.error();
  EXPECT_EQ(*climbed, app_local_data() / "games" / "evil");

  // A final link is judged by where it leads, or where it lies when it is kept.
  const fs::path outside_link = root_ / "home" / "game-link";
  EXPECT_EQ(check_fs_path(outside_link, {&allow}, {}).value(), app_local_data() / "games" / "torvirush");
  EXPECT_EQ(check_fs_path(outside_link, {&allow}, {}, FinalLink::keep).error(),
            "forbidden path: " + outside_link.string());
  EXPECT_EQ(check_fs_path(app_local_data() / "to-home", {&allow}, {}).error(),
            "forbidden path: " + (root_ / "home").string());
  EXPECT_EQ(check_fs_path(app_local_data() / "to-home", {&allow}, {}, FinalLink::keep).value(),
            app_local_data() / "to-home");
  // Links before the last component are followed either way.
  EXPECT_EQ(check_fs_path(outside_link / "game.zip", {&allow}, {}, FinalLink::keep).value(),
            app_local_data() / "games" / "torvirush" / "game.zip");
}

TEST_F(FsScope, DenyWinsOverAllowInEverySet) {
  const FsPatternSet allow = set_of({"$APPLOCALDATA/**"});
  const FsPatternSet deny = set_of({"$APPLOCALDATA/private", "$APPLOCALDATA/private/**"});
  const FsPatternSet own_deny = set_of({"$APPLOCALDATA/*.lock"});
  const FsPatternSet empty;
  const std::vector<const FsPatternSet*> denies{&empty, &deny, &own_deny};
  EXPECT_TRUE(check_fs_path(app_local_data() / "public", {&empty, &allow}, denies).has_value());
  for (const fs::path& path : {app_local_data() / "private", app_local_data() / "Private/x",
                               app_local_data() / "app.LOCK"}) {
    EXPECT_EQ(check_fs_path(path, {&allow}, denies).error(), "forbidden path: " + path.string());
  }
  EXPECT_FALSE(check_fs_path(app_local_data() / "public", {}, {}).has_value());
}

}  // namespace
