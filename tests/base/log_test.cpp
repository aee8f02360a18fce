#include "framework/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using framework::log::Level;
using framework::log::LevelFilter;

struct Captured {
  Level level;
  std::string target;
  std::string message;
};

class CapturingLogger : public framework::log::Logger {
 public:
  explicit CapturingLogger(std::vector<Captured>* sink) : sink_(sink) {}
  bool enabled(const framework::log::Metadata&) const override { return true; }
  void log(const framework::log::Record& r) override {
    sink_->push_back({r.metadata.level, std::string(r.metadata.target), std::string(r.message)});
  }
  void flush() override {}

 private:
  std::vector<Captured>* sink_;
};

class LogFacadeTest : public ::testing::Test {
 protected:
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
