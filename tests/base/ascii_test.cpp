#include "framework/base/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "framework/context/url.h"

namespace {

// Under a Turkish locale the C library's case mapping of "i" and "I" is not the ASCII one;
// protocol text must not depend on it.
class TurkishLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current != nullptr ? current : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr) << "scripts/install-deps.sh generates it";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(TurkishLocale, CaseFoldingAndClassesFollowAscii) {
  EXPECT_EQ(framework::ascii::lowered("HTTPS://API.TORVI.IO/Index"), "https://api.torvi.io/index");
  EXPECT_EQ(framework::ascii::uppered("<title><iframe>"), "<TITLE><IFRAME>");
  EXPECT_TRUE(framework::ascii::is_alpha('I'));
  EXPECT_FALSE(framework::ascii::is_alpha('\xC4'));  // a byte of a multi-byte letter
  EXPECT_TRUE(framework::ascii::is_space('\v'));
  EXPECT_FALSE(framework::ascii::is_hex_digit('g'));

  auto url = framework::context::Url::parse("HTTPS://API.MIXEDCASE.IO/Path");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "api.mixedcase.io");
  EXPECT_EQ(url->path, "/Path");
}

}  // namespace
