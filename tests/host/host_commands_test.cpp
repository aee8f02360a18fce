/*
 * Tests the launcher's host commands through their public functions: open_exe's error texts and
 * the way it starts a program, log_to_file's mapping of level names onto log records, and greet's
 * text. TempDir and the two file helpers give each test its own scratch folder and let it wait for
 * files that a detached program writes. Before calling open_exe, the start test changes
 * process-wide state: the environment, the working folder and how SIGPIPE is handled. It does this
 * because the started script reports what it inherited. The logging test installs a capturing
 * logger and resets the global logger at its end.
 */
#include "src/host/host_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/capturing_logger.h"

namespace {

namespace fs = std::filesystem;
using framework::log::Level;

// Scratch folder named from the process id and a per-process counter, so two TempDirs in one run
// get different paths. A leftover folder of the same name is removed first, and the whole tree
// goes on destruction.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("host-commands-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// A file that cannot be opened yields an empty string rather than an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls every 10 ms, up to 500 times (about five seconds), until the file exists and is non-empty.
bool wait_for(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(OpenExe, FailuresCarryTheSystemText) {
  TempDir dir;
  std::ofstream(dir.path() / "plain.txt") << "not a program";
  struct Case { std::string path; std::string text; };
  const std::vector<Case> cases = {
      {"", "Failed to open exe: program path has no file name"},
      {(dir.path() / "missing.exe").string(), "Failed to open exe: No such file or directory (os error 2)"},
      // Neither a folder nor a file without the execute bit can be started.
      {dir.path().string(), "Failed to open exe: Permission denied (os error 13)"},
      {(dir.path() / "plain.txt").string(), "Failed to open exe: Permission denied (os error 13)"},
      // Cut at the NUL, the path would name a program that starts.
      {std::string("/bin/true\0junk", 14), "Failed to open exe: Invalid argument (os error 22)"},
  };
  // Every failure must come back as an error value with the system's message and errno in the form
  // "text (os error N)". Only the empty path gets a text of its own.
  for (const auto& c : cases) {
    auto result = launcher::open_exe(c.path);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.text) << c.path;
  }
}

TEST(OpenExe, StartsTheProgramAloneDetachedWithTheLaunchersWorkingFolderAndEnvironment) {
  TempDir dir;
  fs::path program = dir.path() / "game.sh";
  {
    // The report is written to a .tmp file and then renamed, so a run- file without that extension
    // is already complete. The $$ in the name keeps the two processes' files apart.
    std::ofstream script(program);
    script << "#!/bin/sh\n"
              "out=\"$GAME_OUT_DIR/run-$$\"\n"
              "{ echo \"args=$#\"; echo \"cwd=$(pwd)\"; echo \"mark=$GAME_MARK\"; echo \"zero=$0\";\n"
              "  echo \"ignored=$(grep SigIgn /proc/$$/status | cut -f2)\"; } > \"$out.tmp\"\n"
              "mv \"$out.tmp\" \"$out\"\n";
  }
  // Without the execute bit, open_exe fails with Permission denied, as the failure cases show.
  fs::permissions(program, fs::perms::owner_all);
  setenv("GAME_OUT_DIR", dir.path().c_str(), 1);
  setenv("GAME_MARK", "inherited", 1);
  // With SIGPIPE ignored here, the report's SigIgn mask of all zeros shows that the started
  // program ignores nothing.
  std::signal(SIGPIPE, SIG_IGN);
  fs::path previous = fs::current_path();
  // The folder is changed only around the two calls, so the cwd line proves the program takes the
  // launcher's folder at call time.
  fs::current_path(dir.path());

  // Two calls start two processes: nothing remembers the first.
  ASSERT_TRUE(launcher::open_exe(program.string()).has_value());
  ASSERT_TRUE(launcher::open_exe(program.string()).has_value());
  fs::current_path(previous);

  // The launcher is left with no child to reap: the game is not its child at all.
  errno = 0;
  // With WNOHANG, waitpid gives -1 and ECHILD only when the caller has no children at all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  std::vector<fs::path> runs;
  // Rescans the folder every 10 ms, up to 500 times, until both finished reports exist.
  for (int i = 0; i < 500 && runs.size() < 2; ++i) {
    runs.clear();
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind("run-", 0) == 0 && entry.path().extension() != ".tmp") {
        runs.push_back(entry.path());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_TRUE(wait_for(runs[0]));
  std::string report = read_file(runs[0]);
  // No arguments are passed, and $0 shows the program path exactly as it was given.
  EXPECT_NE(report.find("args=0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("cwd=" + dir.path().string() + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("mark=inherited\n"), std::string::npos) << report;
  EXPECT_NE(report.find("zero=" + program.string() + "\n"), std::string::npos) << report;
  // Signals the launcher's libraries ignore (SIGPIPE, say) are not passed on to the game.
  EXPECT_NE(report.find("ignored=0000000000000000\n"), std::string::npos) << report;
}

using Captured = torvi::testing::CapturedRecord;
using torvi::testing::CapturingLogger;

TEST(LogToFile, MapsLevelsExactlyAndPrefixesTheMessage) {
  std::vector<Captured> records;
  // With the maximum level at Info, debug and trace records are filtered out before they reach the
  // capturing logger.
  ASSERT_TRUE(framework::log::set_logger(std::make_unique<CapturingLogger>(&records)));
  framework::log::set_max_level(framework::log::LevelFilter::Info);

  struct Case { std::string level; std::string message; std::optional<Level> written; };
  const std::vector<Case> cases = {
      {"error", "e", Level::Error}, {"warn", "x", Level::Warn}, {"info", "i", Level::Info},
      {"debug", "d", std::nullopt}, {"trace", "t", std::nullopt},
      {"Warn", "case counts", Level::Info}, {"ERROR", "upper", Level::Info}, {"warning", "w", Level::Info},
      {"", "", Level::Info},
  };
  for (const auto& c : cases) {
    records.clear();
    launcher::log_to_file(c.level, c.message);
    if (!c.written) {
      EXPECT_TRUE(records.empty()) << c.level;
      continue;
    }
    ASSERT_EQ(records.size(), 1u) << c.level;
    EXPECT_EQ(records[0].level, *c.written) << c.level;
    EXPECT_EQ(records[0].target, "torvilauncher_lib");
    EXPECT_EQ(records[0].message, "JS: " + c.message);
  }
  // Resets the global logger so later tests do not write into records, which dies with this test.
  framework::log::testing::reset();
}

TEST(Greet, StartsWithTheName) {
  std::string text = launcher::greet("world");
  // Only the greeting's prefix is fixed; the size check requires some text after it.
  EXPECT_EQ(text.rfind("Hello, world! ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Hello, world! ").size());
}

}  // namespace
