#include "framework/plugins/dialog/dialog_plugin.h"

#include <gtest/gtest.h>

#include "tests/support/fake_app.h"

namespace {

using framework::json;
using framework::runtime::MessageButtons;
using framework::runtime::MessageKind;
using torvi::testing::FakeApp;

class DialogPluginTest : public ::testing::Test {
 protected:
  FakeApp app;
  std::shared_ptr<framework::plugins::FsOwnScope> scope = std::make_shared<framework::plugins::FsOwnScope>();
  std::unique_ptr<framework::runtime::Plugin> plugin = framework::plugins::make_dialog_plugin(scope);
};

TEST_F(DialogPluginTest, MessageDialogsAnswerTheChoice) {
  struct Case {
    const char* command;
    MessageButtons buttons;
  };
  for (const auto& c : {Case{"message", MessageButtons::Ok}, Case{"confirm", MessageButtons::OkCancel},
                        Case{"ask", MessageButtons::YesNo}}) {
    SCOPED_TRACE(c.command);
    for (bool accept : {true, false}) {
      app.fake_dialogs().accept_messages = accept;
      auto answer = app.call(*plugin, c.command, {{"message", "Update?"}, {"title", "Launcher"}, {"kind", "warning"}});
      EXPECT_EQ(answer->json_value(), accept);
      const auto& shown = app.fake_dialogs().messages.back();
      EXPECT_EQ(shown.buttons, c.buttons);
      EXPECT_EQ(shown.message, "Update?");
      EXPECT_EQ(shown.title, "Launcher");
      EXPECT_EQ(shown.kind, MessageKind::Warning);
    }
  }
  // Without a title the application's name stands in; labels pass through.
  ASSERT_TRUE(app.call(*plugin, "confirm", {{"message", "m"}, {"okLabel", "Install"}, {"cancelLabel", "Later"}})->ok);
  EXPECT_EQ(app.fake_dialogs().messages.back().title, "torvitest");
  EXPECT_EQ(app.fake_dialogs().messages.back().ok_label, "Install");
  EXPECT_EQ(app.fake_dialogs().messages.back().cancel_label, "Later");
}

TEST_F(DialogPluginTest, BadArgumentsShowNoDialog) {
  EXPECT_EQ(app.call(*plugin, "confirm", json::object())->error(),
            "invalid args `message` for command `confirm`: command confirm missing required key message");
  EXPECT_FALSE(app.call(*plugin, "message", {{"message", "m"}, {"kind", "fatal"}})->ok);
  EXPECT_FALSE(app.call(*plugin, "open", {{"options", {{"multiple", "yes"}}}})->ok);
  EXPECT_TRUE(app.fake_dialogs().messages.empty());
  EXPECT_TRUE(app.fake_dialogs().file_dialogs.empty());
}

TEST_F(DialogPluginTest, FilePickersAnswerOneOrManyPaths) {
  app.fake_dialogs().picks = std::vector<std::filesystem::path>{"/data/a.txt", "/data/b.txt"};
  auto many = app.call(*plugin, "open", {{"options", {{"multiple", true}, {"title", "Pick"},
                                                      {"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}}}});
  EXPECT_EQ(many->json_value(), json::array({"/data/a.txt", "/data/b.txt"}));
  const auto& options = app.fake_dialogs().file_dialogs.back();
  EXPECT_TRUE(options.multiple);
  EXPECT_EQ(options.title, "Pick");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"txt"});

  app.fake_dialogs().picks = std::vector<std::filesystem::path>{"/data/save.sav"};
  auto saved = app.call(*plugin, "save", {{"options", {{"defaultPath", "/data/x.sav"}}}});
  EXPECT_EQ(saved->json_value(), "/data/save.sav");
  EXPECT_TRUE(app.fake_dialogs().file_dialogs.back().save);
  EXPECT_EQ(app.fake_dialogs().file_dialogs.back().default_path, std::filesystem::path("/data/x.sav"));
  // Every pick joined the file capability's own scope.
  auto admitted = scope->allowed();
  EXPECT_TRUE(admitted.matches("/data/a.txt"));
  EXPECT_TRUE(admitted.matches("/data/save.sav"));
  EXPECT_FALSE(admitted.matches("/data/other.txt"));
}

}  // namespace
