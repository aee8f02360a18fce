// The system pieces a self-update stands on: the atomic replacement of a file, the scratch file
// a download waits in, the executable path and arguments taken at start-up, and starting a
// program detached with arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/system/process.h"
#include "framework/system/replace_file.h"
#include "framework/system/scratch_file.h"
#include "tests/plugins/updater_test_support.h"

namespace {

namespace fs = std::filesystem;
using framework::system::ByteSink;
using framework::system::replace_file;
using framework::system::ScratchFile;
using torvi::testing::shell_quoted;
using torvi::testing::read_file;
using torvi::testing::run_tool;
using torvi::testing::ScratchFolder;
using torvi::testing::write_file;

// Views the text's bytes without copying, so `text` must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counts the entries directly in `folder`; the tests use it to prove that no temporary file stayed
// beside the target.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, TheNewContentTakesThePlaceInOneStep) {
  ScratchFolder folder;
  auto target = folder / "program";
  write_file(target, "old");
  // The old mode is 0600, so the check below shows that the final mode comes from replace_file's
  // argument.
  fs::permissions(target, fs::perms(0600));
  // A reader that opened the old file keeps reading the old content: the file was not rewritten.
  std::ifstream reader(target);
  // The producer writes in two pieces through the sink, and the target ends with the joined text.
  auto replaced = replace_file(target, 0755, [](const ByteSink& write) -> std::expected<void, std::string> {
    if (auto first = write(bytes("new ")); !first) return first;
    return write(bytes("content"));
  });
  ASSERT_TRUE(replaced.has_value()) << replaced.error();
  EXPECT_EQ(read_file(target), "new content");
  std::string old_content;
  reader >> old_content;
  EXPECT_EQ(old_content, "old");
  struct stat info {};
  ::stat(target.c_str(), &info);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // Only `program` remains.
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(ReplaceFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  ScratchFolder folder;
  auto target = folder / "program";
  write_file(target, "old");
  struct Case {
    const char* what;
    fs::path target;
    std::string error;
  };
  // Only the first case reaches its producer. The other two fail in the OS first, so their error
  // is the system's text with its error number.
  const Case cases[] = {
      {"the producer fails halfway", target, "disk on fire"},
      {"a folder that does not exist", folder / "missing" / "program", "No such file or directory (os error 2)"},
      {"a path with a NUL byte", fs::path(std::string("program\0x", 9)), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every producer writes `partial` before failing, so a target that took any of it would no
    // longer read `old`.
    auto replaced = replace_file(c.target, 0755, [](const ByteSink& write) -> std::expected<void, std::string> {
      if (auto written = write(bytes("partial")); !written) return written;
      return std::unexpected(std::string("disk on fire"));
    });
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(), c.error);
    // `target` is the folder's own program in each case, so this checks that the original stays
    // `old`.
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries_in(folder.path()), 1u);
  }
}

TEST(ScratchFile, HoldsWhatWasAppendedAndHasNoName) {
  ScratchFolder folder;
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  // TMPDIR points create at the scratch folder and is unset right after, so later tests use the
  // usual temporary folder.
  auto file = ScratchFile::create();
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(entries_in(folder.path()), 0u) << "the scratch file is visible by a name";
  ASSERT_TRUE(file->append(bytes("hello ")).has_value());
  ASSERT_TRUE(file->append(bytes("world")).has_value());
  // 6 + 5 = 11 bytes.
  EXPECT_EQ(file->size(), 11u);
  std::string read(5, '\0');
  // Reading 5 bytes at offset 6 of the 11 gives exactly `world`.
  auto got = file->read_at(6, {reinterpret_cast<std::uint8_t*>(read.data()), read.size()});
  ASSERT_EQ(got.value_or(0), 5u);
  EXPECT_EQ(read, "world");
  // At offset 11, the end, read_at answers 0 bytes rather than an error; an error would show as
  // 99.
  EXPECT_EQ(file->read_at(11, {reinterpret_cast<std::uint8_t*>(read.data()), read.size()}).value_or(99), 0u);
}

TEST(ProcessImage, ThePathTakenAtStartUpOutlivesAReplacement) {
  ScratchFolder folder;
  auto probe = folder / "probe";
  // The probe is copied into the scratch folder, so its path stays inside the folder.
  fs::copy_file(TORVI_IMAGE_PROBE, probe);
  // The arguments include spaces, an empty one and a non-ASCII one, each quoted for the shell.
  auto run = run_tool(shell_quoted(probe) + " 'two words' '' --flag=é");
  ASSERT_EQ(run.status, 0) << run.output;
  // canonical resolves any symbolic link in the temporary folder's path before the comparison.
  std::string canonical = fs::canonical(probe).string();
  // The path printed after the run still equals the first, while the kernel's /proc link ends in "
  // (deleted)", the Linux mark of a running image whose file is gone.
  EXPECT_EQ(run.output, "path=" + canonical + "\narg=two words\narg=\narg=--flag=é\npath=" + canonical + "\nproc=" +
                            canonical + " (deleted)\n");
}

TEST(SpawnDetached, StartsTheProgramWithItsArguments) {
  ScratchFolder folder;
  auto script = folder / "record.sh";
  auto out = folder / "arguments";
  // The script writes a .part file and renames it, so `out` appears only when complete. The wait
  // below polls at most 400 times 25 ms, 10 seconds.
  write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > " + shell_quoted(out.string() + ".part") +
                         "\nmv " + shell_quoted(out.string() + ".part") + " " + shell_quoted(out) + "\n");
  fs::permissions(script, fs::perms(0755));
  // `$HOME` must arrive literally, which shows that no shell expands the arguments.
  auto started = framework::system::spawn_detached(script, {"two words", "", "$HOME", "--x"});
  ASSERT_TRUE(started.has_value()) << started.error();
  // The program runs on its own; wait for its result file to appear.
  for (int i = 0; i < 400 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(read_file(out), "<two words><><$HOME><--x>");

  // An argument with an embedded NUL cannot reach a program as a C string, so spawn_detached
  // refuses it with EINVAL's text.
  auto refused = framework::system::spawn_detached(script, {"a", std::string("b\0c", 3)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
}

}  // namespace
