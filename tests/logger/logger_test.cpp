#include "src/logger/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using framework::log::Level;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("logger-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "torvilauncher.log";
  }
  void TearDown() override {
    framework::log::testing::reset();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  fs::path path_;
};

TEST_F(LoggerTest, WritesTheLineFormAndDropsDebugAndTrace) {
  ASSERT_TRUE(launcher::init(path_).has_value());
  framework::log::info("torvilauncher_lib", "Application starting up");
  framework::log::debug("torvilauncher_lib", "not written");
  framework::log::trace("torvilauncher_lib", "not written");
  framework::log::warn("other::target", "JS: x");
  framework::log::error("t", "two\nlines");

  std::string text = read_file(path_);
  std::regex expected(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[INFO\\] torvilauncher_lib: Application starting up\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[WARN\\] other::target: JS: x\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[ERROR\\] t: two\nlines\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LoggerTest, AppendsToWhatEarlierRunsWrote) {
  { std::ofstream(path_) << "earlier run\n"; }
  ASSERT_TRUE(launcher::init(path_).has_value());
  framework::log::info("t", "later run");
  std::string text = read_file(path_);
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
  EXPECT_NE(text.find("[INFO] t: later run\n"), std::string::npos);
}

TEST_F(LoggerTest, OpenFailuresCarryTheSystemText) {
  // A missing folder is not created, and a folder in the file's place cannot be opened.
  struct Case { fs::path path; std::string text; };
  std::vector<Case> cases = {
      {dir_ / "missing" / "torvilauncher.log", "No such file or directory (os error 2)"},
      {dir_, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto result = launcher::init(c.path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.text);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    // Nothing was installed, so the facade still passes nothing.
    EXPECT_EQ(framework::log::max_level(), framework::log::LevelFilter::Off);
  }
}

TEST_F(LoggerTest, SecondInitIsRefused) {
  ASSERT_TRUE(launcher::init(path_).has_value());
  auto second = launcher::init(dir_ / "second.log");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "attempted to set a logger after the logging system was already initialized");
}

TEST_F(LoggerTest, ConcurrentRecordsNeverInterleaveWithinALine) {
  ASSERT_TRUE(launcher::init(path_).has_value());
  constexpr int k_threads = 8;
  constexpr int k_lines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([t] {
      std::string payload(200, static_cast<char>('a' + t));
      for (int i = 0; i < k_lines; ++i) framework::log::info("thread", payload);
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(read_file(path_));
  std::string line;
  int count = 0;
  std::regex whole("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[INFO\\] thread: ([a-h])\\1{199}");
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, k_threads * k_lines);
}

}  // namespace
