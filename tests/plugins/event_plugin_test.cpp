#include "framework/plugins/event/event_plugin.h"

#include <gtest/gtest.h>

#include "framework/ipc/page_calls.h"
#include "tests/support/fake_app.h"

namespace {

using framework::json;
using torvi::testing::FakeApp;

class EventPluginTest : public ::testing::Test {
 protected:
  std::uint32_t listen(const std::string& event, std::uint32_t handler, json target = nullptr) {
    auto answer = app.call(*plugin, "listen", {{"event", event}, {"target", target}, {"handler", handler}});
    EXPECT_TRUE(answer->ok) << answer->error();
    return answer->json_value().get<std::uint32_t>();
  }
  static std::string delivery(std::uint32_t handler, const std::string& event, std::uint32_t id, const json& payload) {
    return framework::ipc::callback_script(handler, json{{"event", event}, {"id", id}, {"payload", payload}});
  }

  FakeApp app;
  std::unique_ptr<framework::runtime::Plugin> plugin = framework::plugins::make_event_plugin();
};

TEST_F(EventPluginTest, EmitReachesTheListenersOfThatEvent) {
  auto first = listen("download-progress", 7);
  auto second = listen("download-progress", 8, {{"kind", "Any"}});
  listen("other", 9);
  EXPECT_NE(first, second);

  ASSERT_TRUE(app.call(*plugin, "emit", {{"event", "download-progress"}, {"payload", {{"bytes", 42}}}})->ok);
  using Script = std::pair<std::string, std::string>;
  EXPECT_EQ(app.scripts, (std::vector<Script>{{"main", delivery(7, "download-progress", first, {{"bytes", 42}})},
                                              {"main", delivery(8, "download-progress", second, {{"bytes", 42}})}}));

  // After unlisten only the other listener hears it.
  app.scripts.clear();
  ASSERT_TRUE(app.call(*plugin, "unlisten", {{"event", "download-progress"}, {"eventId", first}})->ok);
  ASSERT_TRUE(app.call(*plugin, "emit", {{"event", "download-progress"}})->ok);
  EXPECT_EQ(app.scripts, (std::vector<Script>{{"main", delivery(8, "download-progress", second, nullptr)}}));
}

TEST_F(EventPluginTest, EmitToReachesOnlyTheTarget) {
  auto to_main = listen("ping", 1, {{"kind", "Window"}, {"label", "main"}});
  listen("ping", 2, {{"kind", "Window"}, {"label", "settings"}});
  auto anyone = listen("ping", 3);
  ASSERT_TRUE(app.call(*plugin, "emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "ping"}, {"payload", 1}})->ok);
  using Script = std::pair<std::string, std::string>;
  EXPECT_EQ(app.scripts, (std::vector<Script>{{"main", delivery(1, "ping", to_main, 1)}, {"main", delivery(3, "ping", anyone, 1)}}));

  app.scripts.clear();
  ASSERT_TRUE(app.call(*plugin, "emit_to", {{"target", "elsewhere"}, {"event", "ping"}})->ok);
  EXPECT_TRUE(app.scripts.empty());
}

TEST_F(EventPluginTest, BadNamesAndArguments) {
  auto bad = app.call(*plugin, "listen", {{"event", "no spaces"}, {"handler", 1}});
  EXPECT_EQ(bad->error(), "invalid event name `no spaces`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  EXPECT_FALSE(app.call(*plugin, "listen", {{"event", "ok"}, {"handler", -1}})->ok);
  EXPECT_FALSE(app.call(*plugin, "emit", {{"event", ""}})->ok);
  EXPECT_TRUE(app.scripts.empty());
}

}  // namespace
