/*
 * Tests the logging facade's global state: one logger installed at a time, a maximum level that
 * passes nothing until it is raised, and upper-case level names. Each test installs a capturing
 * logger that appends records to the fixture's vector, and the fixture resets the facade
 * afterwards.
 */
#include "framework/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capturing_logger.h"

namespace {

using framework::log::Level;
using framework::log::LevelFilter;

using Captured = torvi::testing::CapturedRecord;
using torvi::testing::CapturingLogger;

class LogFacadeTest : public ::testing::Test {
 protected:
  // Without this reset the next test's set_logger would be refused, because a logger installed by
  // an earlier test would still be in place.
  void TearDown() override { framework::log::testing::reset(); }
  std::vector<Captured> records_;
};

TEST_F(LogFacadeTest, PassesNothingUntilTheMaximumLevelIsRaised) {
  ASSERT_TRUE(framework::log::set_logger(std::make_unique<CapturingLogger>(&records_)));
  framework::log::error("t", "before");
  EXPECT_TRUE(records_.empty());

  framework::log::set_max_level(LevelFilter::Info);
  framework::log::error("t", "e");
  framework::log::warn("t", "w");
  framework::log::info("t", "i");
  framework::log::debug("t", "d");
  framework::log::trace("t", "x");
  // Info lets through error, warn and info, so three of the five calls are recorded, in call
  // order.
  ASSERT_EQ(records_.size(), 3u);
  EXPECT_EQ(records_[0].message, "e");
  EXPECT_EQ(records_[2].level, Level::Info);
}

TEST_F(LogFacadeTest, SecondLoggerIsRefused) {
  ASSERT_TRUE(framework::log::set_logger(std::make_unique<CapturingLogger>(&records_)));
  std::vector<Captured> other;
  EXPECT_FALSE(framework::log::set_logger(std::make_unique<CapturingLogger>(&other)));
}

TEST(LogLevelNames, AreUpperCase) {
  EXPECT_EQ(framework::log::level_name(Level::Error), "ERROR");
  EXPECT_EQ(framework::log::level_name(Level::Warn), "WARN");
  EXPECT_EQ(framework::log::level_name(Level::Trace), "TRACE");
}

}  // namespace
