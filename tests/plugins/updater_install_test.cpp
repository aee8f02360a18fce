// Installing a verified update on Linux: which downloads hold a launcher, archives made by the
// real tar tool, the atomic replacement, and that every failure leaves the installed launcher
// byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/plugins/updater/install_texts.h"
#include "framework/plugins/updater/linux_install.h"
#include "tests/plugins/updater_test_support.h"

namespace {

namespace fs = std::filesystem;
using framework::plugins::updater::install_on_linux;
using framework::plugins::updater::k_binary_not_found;
using framework::plugins::updater::k_invalid_binary_format;
using framework::plugins::updater::linux_update_kind;
using framework::plugins::updater::LinuxUpdateKind;
using torvi::testing::shell_quoted;
using torvi::testing::read_file;
using torvi::testing::run_tool;
using torvi::testing::scratch_with;
using torvi::testing::ScratchFolder;
using torvi::testing::write_file;

// The return of stat is not checked; on failure info stays zeroed and the mode reads as 0. The
// mask 07777 keeps setuid, setgid and sticky along with the permission bits, so any of those would
// also fail a comparison with 0755.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Sorted, so comparisons do not depend on the order in which the directory yields its entries.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LinuxUpdateKind, KnownByTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<LinuxUpdateKind> kind;
  };
  // "\x7f" and "ELF" are separate literals because a hex escape takes every following hex digit,
  // and E is one. std::string built from a literal stops at the first NUL, so "\x1f\x8b\x08\x00"
  // gives three bytes, which the check must still read as gzip. "\x7f" "EL" falls short of the
  // four ELF marker bytes and is refused like the empty download.
  const Case cases[] = {
      {"\x7f" "ELF\x02\x01\x01", LinuxUpdateKind::Executable},
      {"\x1f\x8b\x08\x00", LinuxUpdateKind::TarGz},
      {"\x7f" "EL", std::nullopt},
      {"MZ\x90\x00", std::nullopt},
      {"PK\x03\x04", std::nullopt},
      {"#!/bin/sh\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto kind = linux_update_kind({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    if (c.kind) {
      ASSERT_TRUE(kind.has_value()) << c.bytes;
      EXPECT_EQ(*kind, *c.kind);
    } else {
      ASSERT_FALSE(kind.has_value()) << c.bytes;
      EXPECT_EQ(kind.error(), k_invalid_binary_format);
    }
  }
}

class LinuxInstall : public ::testing::Test {
 protected:
  // Every test starts from this known launcher text and mode 0755, which expect_untouched compares
  // against. staging/bin holds archive members.
  void SetUp() override {
    write_file(launcher, "the launcher that runs now");
    fs::permissions(launcher, fs::perms(0755));
    fs::create_directories(staging / "bin");
  }

  // A gzip'd tar of the staging folder's `members`, in that order (a folder without its
  // content), made by tar itself.
  std::string tar_gz(const std::vector<std::string>& members, const std::string& format = "gnu") {
    std::string list;
    // Members are added in the order given. With --no-recursion, a folder such as bin goes in as a
    // bare entry without its files.
    for (const auto& member : members) list.append(" ").append(shell_quoted(member));
    auto archive = folder / "update.tar.gz";
    // The command runs through a shell, hence the quoting. Each call overwrites the same
    // update.tar.gz, and the bytes are read back at once, so archives already held in strings are
    // not affected.
    auto made = run_tool("tar --no-recursion --format=" + format + " -czf " + shell_quoted(archive) + " -C " + shell_quoted(staging) + list);
    EXPECT_EQ(made.status, 0) << made.output;
    return read_file(archive);
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(launcher), "the launcher that runs now");
    EXPECT_EQ(mode_of(launcher), 0755u);
    EXPECT_EQ(names_in(install), std::vector<std::string>{"torvilauncher"}) << "a temporary file was left behind";
  }

  ScratchFolder folder;
  // folder is declared before install, and members initialize in declaration order, so the scratch
  // folder exists when this lambda runs.
  fs::path install = [&] {
    fs::create_directories(folder / "bin");
    return folder / "bin";
  }();
  fs::path launcher = install / "torvilauncher";
  fs::path staging = folder / "staging";
  // A real executable: the installed file must run.
  std::string new_launcher = read_file("/usr/bin/true");
};

TEST_F(LinuxInstall, TheExecutableOrTheFirstExecutableOfAnArchiveTakesThePlace) {
  write_file(staging / "README", "Torvi Launcher 1.1.2\n");
  write_file(staging / "bin" / "torvilauncher", new_launcher);
  // helper is a real program as well, /usr/bin/false, which exits with a failure status. Running
  // the installed launcher at the end therefore shows which executable was taken.
  write_file(staging / "bin" / "helper", read_file("/usr/bin/false"));
  // 120 characters exceed the 100-byte name field of a tar header, so the pax and GNU formats
  // store this name in an extra header that must be followed.
  const std::string long_name(120, 'n');
  write_file(staging / long_name, new_launcher);
  struct Case {
    const char* what;
    std::string download;
  };
  // In the second case, README and the bin folder come before bin/torvilauncher, and bin/helper
  // comes after it, so only the first executable may take the place. The v7 case uses a short
  // name, since that format cannot store a long one.
  const Case cases[] = {
      {"the executable itself", new_launcher},
      {"a tar with a text file and a folder before it", tar_gz({"README", "bin", "bin/torvilauncher", "bin/helper"})},
      {"a pax tar whose member has a long name", tar_gz({"README", long_name, "bin/helper"}, "pax")},
      {"a GNU tar whose member has a long name", tar_gz({long_name, "bin/helper"}, "gnu")},
      {"an old-style tar", tar_gz({"bin/torvilauncher"}, "v7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the launcher each round, so a pass cannot be left over from the previous case.
    write_file(launcher, "old");
    auto installed = install_on_linux(scratch_with(c.download), launcher);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_TRUE(read_file(launcher) == new_launcher);
    EXPECT_EQ(mode_of(launcher), 0755u);
    // Only torvilauncher remains, so the replacement left no temporary file behind.
    EXPECT_EQ(names_in(install), std::vector<std::string>{"torvilauncher"});
    EXPECT_EQ(run_tool(shell_quoted(launcher)).status, 0) << "the installed launcher does not run";
  }
}

TEST_F(LinuxInstall, ADownloadWithoutALauncherChangesNothing) {
  write_file(staging / "README", "no program here\n");
  write_file(staging / "bin" / "script", "#!/bin/sh\nexit 0\n");
  write_file(staging / "bin" / "torvilauncher", new_launcher);
  // Made before the link and pipe exist, so halves of a valid archive can be cut from it.
  std::string good_archive = tar_gz({"bin/torvilauncher"});
  // Members that are no files: a link to a program elsewhere and a named pipe.
  fs::create_symlink("/usr/bin/true", staging / "link");
  ::mkfifo((staging / "pipe").c_str(), 0755);
  // The link points at a working program, yet neither it nor the pipe may count as the launcher.
  std::string no_files = tar_gz({"link", "pipe", "README"});
  std::string garbage_gzip = [&] {
    write_file(folder / "garbage", std::string(4096, 'x'));
    // gzip -k keeps the source and -f overwrites an earlier output. The result is valid gzip of
    // 4096 x bytes, so it decompresses but fails as tar.
    run_tool("gzip -kf " + shell_quoted(folder / "garbage"));
    return read_file(folder / "garbage.gz");
  }();
  struct Case {
    const char* what;
    std::string download;
    std::string error;
  };
  // Only prefixes are compared; for cut archives, the text after "damaged update archive: " is
  // left open. The literal "MZ\x90\x00\x03" stops at its NUL, so that download is three bytes.
  const Case cases[] = {
      {"a tar without an executable", tar_gz({"README", "bin/script"}), std::string(k_binary_not_found)},
      {"a tar whose programs are a link and a pipe", no_files, std::string(k_binary_not_found)},
      {"an installer for another system", "MZ\x90\x00\x03", std::string(k_invalid_binary_format)},
      {"a ZIP archive", "PK\x03\x04\x14\x00", std::string(k_invalid_binary_format)},
      {"a shell script", "#!/bin/sh\nrm -rf ~\n", std::string(k_invalid_binary_format)},
      {"an empty download", "", std::string(k_invalid_binary_format)},
      {"half an archive", good_archive.substr(0, good_archive.size() / 2), "damaged update archive: "},
      {"gzip of something that is no tar", garbage_gzip, "damaged update archive: a header's checksum does not match"},
      {"gzip cut inside its header", good_archive.substr(0, 5), "damaged update archive: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto installed = install_on_linux(scratch_with(c.download), launcher);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    // The launcher is written only in SetUp, so each round also checks that no earlier failed case
    // changed it.
    expect_untouched();
  }
}

TEST_F(LinuxInstall, AFolderThatCannotBeWrittenFailsWithTheSystemsText) {
  // As a system-wide install looks to its user: the folder belongs to someone else.
  auto download = scratch_with(new_launcher);
  // The scratch folder is opened to other users, so a child running under another id can reach the
  // launcher inside it.
  fs::permissions(folder.path(), fs::perms(0755));
  std::string error;
  if (::geteuid() == 0) {
    // Root writes anywhere; the install runs as an ordinary user in a child process.
    int report[2];
    // The child reports its result as text through this pipe, because the expected value lives in
    // another process.
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      // The group is dropped before the user, because once setuid gives up root, setgid is no
      // longer allowed. Exit code 2 marks a failed switch and 3 a report not fully written. _exit
      // skips the test framework's exit handlers in the forked copy.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      auto installed = install_on_linux(download, launcher);
      std::string text = installed ? "installed" : installed.error();
      ssize_t written = ::write(report[1], text.data(), text.size());
      ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(report[1]);
    // With the parent's write end already closed, this loop reads until the child's copy closes at
    // exit, collecting the whole text whatever the piece sizes.
    char buffer[512];
    ssize_t got;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any other end, such as exit code 2 or 3 or a signal, means the text read may be missing or
    // cut.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not report";
  } else {
    // As an ordinary user, removing write permission from the folder is enough. It is restored
    // straight after, so the scratch folder can be removed.
    fs::permissions(install, fs::perms(0555));
    auto installed = install_on_linux(download, launcher);
    error = installed ? "installed" : installed.error();
    fs::permissions(install, fs::perms(0755));
  }
  // Both branches must end in the system's own text for the refused write.
  EXPECT_EQ(error, "Permission denied (os error 13)");
  expect_untouched();
}

TEST_F(LinuxInstall, AnUnknownExecutablePathIsRefused) {
  // An empty path stands for a launcher whose location is unknown, and it must be refused without
  // touching the folder.
  auto installed = install_on_linux(scratch_with(new_launcher), fs::path());
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "the running launcher's path is not known");
  expect_untouched();
}

}  // namespace
