/*
 * Classifies a downloaded Windows update by its leading bytes, picks the installer inside a ZIP by
 * file extension, and builds the command line for msiexec or for an installer program. The
 * functions are pure and share no state. The kind is decided first, the archive choice applies
 * only to Zip, and then one of the two launch builders gives the program and parameters.
 */
#include "framework/plugins/updater/windows_install_plan.h"

#include <algorithm>
#include <array>

#include "framework/base/ascii.h"
#include "framework/plugins/updater/install_texts.h"

namespace framework::plugins::updater {
namespace {

constexpr std::array<std::uint8_t, 8> k_compound_file = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
  // A span shorter than the signature never matches, which also keeps std::equal within the
  // input's bounds.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// A local file header, an empty archive's end record, or a spanned archive's marker.
bool is_zip(std::span<const std::uint8_t> bytes) {
  // Four bytes are needed: the two letters plus the two-byte record type that follows them.
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return false;
  return (bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8);
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

}  // namespace

std::expected<WindowsInstallerKind, std::string> windows_installer_kind(std::span<const std::uint8_t> first_bytes) {
  // The tests run in order, ZIP, then "MZ", then the compound-file signature; an input under two
  // bytes fails every test.
  if (is_zip(first_bytes)) return WindowsInstallerKind::Zip;
  if (first_bytes.size() >= 2 && first_bytes[0] == 'M' && first_bytes[1] == 'Z') return WindowsInstallerKind::Installer;
  if (starts_with(first_bytes, k_compound_file)) return WindowsInstallerKind::Msi;
  return std::unexpected(std::string(k_invalid_binary_format));
}

std::expected<std::size_t, std::string> choose_archive_installer(const std::vector<std::string>& entry_names) {
  for (std::size_t i = 0; i < entry_names.size(); ++i) {
    const std::string& name = entry_names[i];
    auto slash = name.find_last_of("/\\");
    // Only the text after the last slash or backslash counts, so "v1.2/setup" has no extension,
    // while "dir\Setup.EXE" yields "EXE", lowered to "exe".
    std::string_view file = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = file.rfind('.');
    // Skipped: folder entries ending in a separator (empty file part), names with no dot, and
    // names whose only dot comes first, such as ".msi".
    if (file.empty() || dot == std::string_view::npos || dot == 0) continue;
    std::string extension = ascii::lowered(file.substr(dot + 1));
    if (extension == "exe" || extension == "msi") return i;
  }
  return std::unexpected(std::string(k_binary_not_found));
}

WindowsLaunch msi_launch(const std::string& package_path, const std::optional<std::string>& systemroot,
                         const std::vector<std::string>& launcher_arguments) {
  std::string program = systemroot && !systemroot->empty() ? *systemroot + "\\System32\\msiexec.exe" : "msiexec.exe";
  std::string property;
  // Each quote is doubled, so the arguments a "b" become a ""b"" inside LAUNCHAPPARGS.
  for (char c : joined(launcher_arguments)) {
    property += c;
    if (c == '"') property += '"';
  }
  return {std::move(program), "/i \"" + package_path + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"" +
                                  property + "\""};
}

WindowsLaunch installer_launch(const std::string& installer_path, const std::vector<std::string>& launcher_arguments) {
  std::string parameters = "/P /R /UPDATE /ARGS";
  // With no arguments the parameters end at /ARGS, with no trailing space.
  if (!launcher_arguments.empty()) parameters.append(" ").append(joined(launcher_arguments));
  return {installer_path, std::move(parameters)};
}

}  // namespace framework::plugins::updater
