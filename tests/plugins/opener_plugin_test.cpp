/*
 * Checks the opener plugin through a FakeApp whose access list grants its three commands and an
 * address scope of mailto, tel, http and https patterns. The first test sends each address to
 * open_url and then compares the fake shell's log with the admitted addresses, in order and with
 * no program named. The second shows open_path refused and reveal_item_in_dir taking one path or a
 * list. The third checks that the page script exists only when the factory's flag is true.
 */
#include "framework/plugins/opener/opener_plugin.h"

#include <gtest/gtest.h>

#include "tests/support/fake_app.h"

namespace {

using framework::json;
using torvi::testing::FakeApp;
using torvi::testing::grant;

// The opener grants with the default address scope: mailto, tel, http and https.
framework::acl::ResolvedAcl opener_acl() {
  framework::acl::ResolvedAcl acl;
  // Keys join the plugin name and the command with a bar, the same "plugin:opener|open_url" string
  // the page script sends in the last test.
  for (const char* command : {"open_url", "open_path", "reveal_item_in_dir"}) {
    acl.allowed_commands["plugin:opener|" + std::string(command)] = {grant()};
  }
  // Every scope entry carries only a url pattern, so nothing here can match a path.
  acl.global_scopes["opener"] = {
      {json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}}, json{{"url", "https://*"}}}, {}};
  return acl;
}

TEST(OpenerPlugin, OpensAdmittedAddressesAndRefusesTheRest) {
  FakeApp app(opener_acl());
  // true turns on the link-interception page script, as the last test shows.
  auto plugin = framework::plugins::make_opener_plugin(true);
  struct Case {
    json args;
    std::string error;  // empty: admitted
  };
  const Case cases[] = {
      {{{"url", "https://store.example.com/app/1"}}, ""},
      {{{"url", "http://example.com/"}}, ""},
      {{{"url", "mailto:someone@example.com"}}, ""},
      {{{"url", "tel:+123"}}, ""},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "myapp://open"}}, "Not allowed to open url myapp://open"},
      {{{"url", "https://example.com/"}, {"with", "firefox"}}, "Not allowed to open url https://example.com/ with firefox"},
  };
  std::vector<std::string> expected_opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = app.call(*plugin, "open_url", c.args);
    if (c.error.empty()) {
      EXPECT_TRUE(answer->ok) << answer->error();
      // Only admitted calls are recorded, so this list should equal the shell's log entry for
      // entry.
      expected_opened.push_back(c.args["url"]);
    } else {
      EXPECT_EQ(answer->error(), c.error);
    }
  }
  // Only admitted addresses reached the desktop, and with the default program.
  ASSERT_EQ(app.fake_shell().opened.size(), expected_opened.size());
  for (std::size_t i = 0; i < expected_opened.size(); ++i) {
    EXPECT_EQ(app.fake_shell().opened[i].first, expected_opened[i]);
    // The second half of each logged pair is the program; it is empty because no admitted call
    // named one.
    EXPECT_FALSE(app.fake_shell().opened[i].second.has_value());
  }
}

TEST(OpenerPlugin, PathsAreRefusedWithoutPathEntriesAndRevealGoesToTheShell) {
  FakeApp app(opener_acl());
  auto plugin = framework::plugins::make_opener_plugin(false);
  // No scope entry has a path key, so open_path fails before anything reaches the shell.
  EXPECT_EQ(app.call(*plugin, "open_path", {{"path", "/tmp/x"}})->error(), "Not allowed to open path /tmp/x");
  EXPECT_TRUE(app.fake_shell().opened.empty());

  EXPECT_TRUE(app.call(*plugin, "reveal_item_in_dir", {{"path", "/tmp/a"}})->ok);
  // "paths" takes a list, and the shell records reveals in call order across both forms.
  EXPECT_TRUE(app.call(*plugin, "reveal_item_in_dir", {{"paths", {"/tmp/b", "/tmp/c"}}})->ok);
  EXPECT_EQ(app.fake_shell().revealed, (std::vector<std::filesystem::path>{"/tmp/a", "/tmp/b", "/tmp/c"}));
  // With neither "path" nor "paths" the call fails.
  EXPECT_FALSE(app.call(*plugin, "reveal_item_in_dir", json::object())->ok);
}

TEST(OpenerPlugin, LinkInterceptionIsAPageScriptOnlyWhenAskedFor) {
  EXPECT_NE(framework::plugins::make_opener_plugin(true)->page_script().find("plugin:opener|open_url"), std::string::npos);
  EXPECT_EQ(framework::plugins::make_opener_plugin(false)->page_script(), "");
}

}  // namespace
