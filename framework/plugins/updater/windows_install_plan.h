// How an update is installed on Windows, as pure functions: the kind of the download by its
// first bytes, the installer chosen from a ZIP archive's entries, and the program and parameters
// that the shell's "open" verb starts. Only running them is Windows-only. Safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace framework::plugins::updater {

enum class WindowsInstallerKind {
  Zip,        // "PK" signatures: unpacked, then its first exe or msi is used
  Installer,  // "MZ": an installer program
  Msi,        // the compound-file signature: a Windows Installer package
};

// Fails with k_invalid_binary_format for any other start.
std::expected<WindowsInstallerKind, std::string> windows_installer_kind(std::span<const std::uint8_t> first_bytes);

// The index of the first entry (in archive order) whose file name has the extension "exe" or
// "msi" (letter case aside, as on Windows); folders do not count. Fails with k_binary_not_found.
std::expected<std::size_t, std::string> choose_archive_installer(const std::vector<std::string>& entry_names);

// What to start: `program` with the `parameters` text, through the shell's "open" verb with a
// visible window; the launcher then ends with exit code 0.
struct WindowsLaunch {
  std::string program;
  std::string parameters;
};

// The system's msiexec ("<SYSTEMROOT>\System32\msiexec.exe", or the bare "msiexec.exe" when
// SYSTEMROOT is unset or empty) with: /i "<package>" /passive /promptrestart AUTOLAUNCHAPP=True
// LAUNCHAPPARGS="<the launcher's arguments joined by single spaces>" (quotes inside doubled, as
// msiexec reads property values).
WindowsLaunch msi_launch(const std::string& package_path, const std::optional<std::string>& systemroot,
                         const std::vector<std::string>& launcher_arguments);

// The installer program itself with: /P /R /UPDATE /ARGS and the launcher's arguments joined by
// single spaces.
WindowsLaunch installer_launch(const std::string& installer_path, const std::vector<std::string>& launcher_arguments);

}  // namespace framework::plugins::updater
