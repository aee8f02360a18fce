// The update capability as the page drives it.
#include <gtest/gtest.h>

#include "framework/plugins/updater/updater_plugin.h"
#include "framework/plugins/updater/updater_settings.h"
#include "tests/support/fake_app.h"

namespace {

using framework::json;
using torvi::testing::FakeApp;

TEST(UpdaterPlugin, SettingsAreCheckedWhenTheAppIsBuilt) {
  struct Case {
    json settings;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {json{{"endpoints", {"https://api.example.com/v1/latest"}}, {"pubkey", "a2V5"}}, ""},
      {json{{"endpoints", {"https://api.example.com/v1/{{target}}/{{current_version}}"}}}, ""},
      {nullptr, "Updater does not have any endpoints set."},
      {json{{"pubkey", "a2V5"}}, "Updater does not have any endpoints set."},
      {json{{"endpoints", json::array()}}, "Updater does not have any endpoints set."},
      {json{{"endpoints", {"http://api.example.com/v1/latest"}}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {json{{"endpoints", {"https://ok.example.com/", "ftp://x.example.com/"}}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {json{{"endpoints", {"https://api.example.com/"}}, {"pubkey", 5}}, "the updater public key must be a text"},
  };
  FakeApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    auto plugin = framework::plugins::make_updater_plugin();
    auto initialized = plugin->initialize(app, c.settings);
    if (c.error.empty()) {
      EXPECT_TRUE(initialized.has_value());
    } else {
      ASSERT_FALSE(initialized.has_value());
      EXPECT_EQ(initialized.error(), c.error);
    }
  }
  auto parsed = framework::plugins::parse_updater_settings(cases[0].settings);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->endpoints, std::vector<std::string>{"https://api.example.com/v1/latest"});
  EXPECT_EQ(parsed->pubkey, "a2V5");
}

}  // namespace
