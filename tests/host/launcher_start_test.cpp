/*
 * Tests the launcher's start-up path: building the application context on a dedicated thread, the
 * way context and framework failures end the process, and what app_setup does with its log file.
 * The context-thread tests pass their own factories so they can read the thread's stack size or
 * inject a throw. Death tests run in a child with the display variables removed, so exit code 101
 * and the expected text must come before any window could be tried. AppSetupTest points
 * XDG_DATA_HOME and HOME at a scratch folder, captures stderr around app_setup, and restores the
 * environment and logger afterwards.
 */
#include "src/host/launcher.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "context/app/generated_context.h"
#include "framework/base/log.h"
#include "tests/support/fake_app.h"

namespace {

namespace fs = std::filesystem;
using framework::context::AppContext;

TEST(ContextThread, RunsTheFactoryOnAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The factory reads its own thread's actual stack size with pthread_getattr_np, then builds the
  // real generated context.
  auto context = launcher::build_context_on_thread([&stack] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return context::build_generated_context();
  });
  ASSERT_TRUE(context.has_value());
  // The thread may get more stack than asked for, so only a lower bound is checked.
  EXPECT_GE(stack, launcher::k_context_thread_stack);
  EXPECT_EQ(context->config.identifier, "torvilauncher");
}

TEST(ContextThread, FailuresComeBackAsAbnormalEndOrSpawnError) {
  // An exception from the factory comes back as an Abnormal failure instead of propagating to the
  // caller.
  auto thrown = launcher::build_context_on_thread([]() -> AppContext { throw std::runtime_error("injected"); });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().kind, launcher::ContextThreadFailure::Kind::Abnormal);

  // A stack no system can give makes the spawn itself fail, with the system's text.
  auto huge = launcher::build_context_on_thread([] { return AppContext{}; }, std::size_t{1} << 62);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().kind, launcher::ContextThreadFailure::Kind::Spawn);
  // The spawn failure carries the system's "(os error N)" text.
  EXPECT_NE(huge.error().text.find("(os error "), std::string::npos) << huge.error().text;
}

TEST(ContextThreadDeathTest, AFailingContextBuildEndsTheProcessWith101BeforeAnyWindow) {
  // Without a display a window could not even be attempted: the process must end first, with
  // the failure's own text and the line about the context.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        launcher::run_with([]() -> AppContext { throw std::runtime_error("called `Result::unwrap()` on an `Err` value"); });
      },
      ::testing::ExitedWithCode(101),
      "called `Result::unwrap\\(\\)` on an `Err` value\n.*generated application context failed during its creation");
  // A bad_alloc from the factory also ends the process with 101, printing its own text.
  EXPECT_EXIT(launcher::run_with([]() -> AppContext { throw std::bad_alloc(); }), ::testing::ExitedWithCode(101),
              "memory allocation failed");
}

TEST(RunDeathTest, AFrameworkThatCannotStartEndsTheProcessWith101) {
  // Without DISPLAY or WAYLAND_DISPLAY, GTK cannot initialise; run reports this and exits with 101
  // rather than returning.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        launcher::run();
      },
      ::testing::ExitedWithCode(101), "error while running the application: failed to initialize GTK");
}

// Each test gets a scratch root_ named from the process id. HOME and XDG_DATA_HOME are saved so
// TearDown can put them back, or unset them if they were unset.
class AppSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("app-setup-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_ = data;
  }
  void TearDown() override {
    // app_setup installs a global logger, so it is reset before the folder holding its file is
    // removed.
    framework::log::testing::reset();
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1); else unsetenv("HOME");
    if (saved_data_) setenv("XDG_DATA_HOME", saved_data_->c_str(), 1); else unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }

  // Runs app_setup on a fake app with stderr captured. app_setup must succeed in every case, and
  // only what it printed is returned.
  std::string run_setup() {
    torvi::testing::FakeApp app(context::build_generated_context());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(launcher::app_setup(app).has_value());
    return ::testing::internal::GetCapturedStderr();
  }

  fs::path root_;
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_data_;
};

TEST_F(AppSetupTest, LogsTheStartIntoTheLocalDataFolderAndKeepsEarlierRuns) {
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
  fs::create_directories(root_ / "torvilauncher");
  // The earlier line checks that the log file is appended to rather than truncated.
  std::ofstream(root_ / "torvilauncher" / "torvilauncher.log") << "earlier\n";
  EXPECT_EQ(run_setup(), "");
  std::ifstream in(root_ / "torvilauncher" / "torvilauncher.log");
  std::stringstream text;
  text << in.rdbuf();
  // Expects the earlier line and then exactly one INFO line: timestamp, level, target and the
  // start-up message.
  EXPECT_TRUE(std::regex_match(text.str(), std::regex("earlier\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[INFO\\] "
                                                      "torvilauncher_lib: Application starting up\n")))
      << text.str();
}

TEST_F(AppSetupTest, AnUnopenableLogFileIsReportedAndStartUpGoesOn) {
  setenv("XDG_DATA_HOME", root_.c_str(), 1);  // the torvilauncher folder does not exist
  // The missing folder is not created; the open error goes to stderr and start-up still succeeds.
  EXPECT_EQ(run_setup(), "Failed to initialize logger: No such file or directory (os error 2)\n");
  EXPECT_FALSE(fs::exists(root_ / "torvilauncher"));
}

TEST_F(AppSetupTest, AnUnresolvableFolderMeansNoFileAndNothingPrinted) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // With neither variable set, no data folder resolves, so no file is tried and nothing is
  // printed.
  EXPECT_EQ(run_setup(), "");
}

}  // namespace
