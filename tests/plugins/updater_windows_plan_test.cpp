// The Windows install plan as pure functions: the download's kind, the installer chosen from an
// archive, and the exact programs and parameters started.
#include <gtest/gtest.h>

#include "framework/plugins/updater/install_texts.h"
#include "framework/plugins/updater/windows_install_plan.h"

namespace {

using framework::plugins::updater::choose_archive_installer;
using framework::plugins::updater::installer_launch;
using framework::plugins::updater::k_binary_not_found;
using framework::plugins::updater::k_invalid_binary_format;
using framework::plugins::updater::msi_launch;
using framework::plugins::updater::windows_installer_kind;
using framework::plugins::updater::WindowsInstallerKind;

// Only the prefixes listed with a kind are accepted; anything shorter or different is refused with
// k_invalid_binary_format.
TEST(WindowsInstallPlan, TheKindIsKnownByTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<WindowsInstallerKind> kind;
  };
  // The first three cases give an explicit length because they contain NUL bytes. The rest are C
  // strings that stop at their first NUL, so the Msi case is 8 bytes, and its 7-byte prefix
  // further down is refused.
  const Case cases[] = {
      {std::string("PK\x03\x04\x14\x00", 6), WindowsInstallerKind::Zip},
      {std::string("PK\x05\x06\x00\x00", 6), WindowsInstallerKind::Zip},
      {std::string("PK\x07\x08", 4), WindowsInstallerKind::Zip},
      {"MZ\x90", WindowsInstallerKind::Installer},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00", WindowsInstallerKind::Msi},
      {"PK\x01\x02", std::nullopt},
      {"PK", std::nullopt},
      {"M", std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A", std::nullopt},
      {"\x7f" "ELF", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The kind is judged from the bytes alone; no file name is given.
    auto kind = windows_installer_kind({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    if (c.kind) {
      ASSERT_TRUE(kind.has_value()) << c.bytes;
      EXPECT_EQ(*kind, *c.kind) << c.bytes;
    } else {
      ASSERT_FALSE(kind.has_value()) << c.bytes;
      EXPECT_EQ(kind.error(), k_invalid_binary_format);
    }
  }
}

// Names are matched by their last suffix, ignoring case and slash style. A name with `.exe`
// elsewhere, a bare `.exe`, a folder or a name with no dot is skipped, and the first match wins.
TEST(WindowsInstallPlan, TheFirstExeOrMsiOfTheArchiveIsTheInstaller) {
  struct Case {
    std::vector<std::string> entries;
    std::optional<std::size_t> chosen;
  };
  // The expected value is an index into `entries`, not a name.
  const Case cases[] = {
      {{"readme.txt", "setup.exe", "torvi.msi"}, 1},
      {{"docs/", "bundle/torvi_1.1.2_x64_en-US.msi", "setup.exe"}, 1},
      {{"SETUP.EXE"}, 0},
      {{"Setup.Msi"}, 0},
      {{"nested\\dir\\installer.exe"}, 0},
      {{"torvi.exe.sig", "notes.exe.txt", "real.exe"}, 2},
      {{"exe/", "msi", ".exe", "installer.ex"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An empty list is no installer, with the same error as a list with no match.
    auto chosen = choose_archive_installer(c.entries);
    if (c.chosen) {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(*chosen, *c.chosen);
    } else {
      ASSERT_FALSE(chosen.has_value());
      EXPECT_EQ(chosen.error(), k_binary_not_found);
    }
  }
}

TEST(WindowsInstallPlan, TheCommandLinesThatAreStarted) {
  // The path has spaces, so the cases show it wrapped in quotes.
  const std::string package = "C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\torvi update\\torvilauncher_1.1.2_x64.msi";
  struct Case {
    std::optional<std::string> systemroot;
    std::vector<std::string> arguments;
    std::string program;
    std::string parameters;
  };
  // With SYSTEMROOT set, msiexec is taken from its System32 folder; unset or empty, the bare name
  // is used.
  const Case cases[] = {
      {"C:\\Windows", {},
       "C:\\Windows\\System32\\msiexec.exe",
       "/i \"" + package + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
      {std::nullopt, {"--profile", "two words"},
       "msiexec.exe",
       "/i \"" + package + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--profile two words\""},
      {"", {"say=\"hi\""},
       "msiexec.exe",
       "/i \"" + package + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"say=\"\"hi\"\"\""},
  };
  // The launcher's arguments are joined with single spaces inside LAUNCHAPPARGS, and "two words"
  // gets no quotes of its own. A quote inside an argument is doubled: say="hi" becomes say=""hi"".
  for (const auto& c : cases) {
    auto launch = msi_launch(package, c.systemroot, c.arguments);
    EXPECT_EQ(launch.program, c.program);
    EXPECT_EQ(launch.parameters, c.parameters);
  }
  // An .exe installer is started directly, and the launcher's arguments follow /ARGS, joined with
  // spaces.
  auto setup = installer_launch("C:\\Temp\\setup.exe", {"--profile", "beta"});
  EXPECT_EQ(setup.program, "C:\\Temp\\setup.exe");
  EXPECT_EQ(setup.parameters, "/P /R /UPDATE /ARGS --profile beta");
  // With no arguments the line ends at /ARGS, with no trailing space.
  EXPECT_EQ(installer_launch("C:\\Temp\\setup.exe", {}).parameters, "/P /R /UPDATE /ARGS");
}

}  // namespace
