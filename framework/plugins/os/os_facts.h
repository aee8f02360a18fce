// The operating system's facts as this platform reports them. Safe for concurrent use.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace framework::plugins::os_facts {

inline constexpr std::string_view k_eol = "\n";
inline constexpr std::string_view k_os_type = "linux";
inline constexpr std::string_view k_platform = "linux";
inline constexpr std::string_view k_family = "unix";
inline constexpr std::string_view k_exe_extension = "";

// The processor architecture the program was built for ("x86_64", "aarch64", ...).
std::string_view arch();

// The kernel's release text (uname), or "unknown".
std::string version();

// The user's language as a BCP 47 tag ("en-US") from LC_ALL, LC_MESSAGES or LANG; nothing for
// the C/POSIX locale or when none is set.
std::optional<std::string> locale();

std::expected<std::string, std::string> hostname();

}  // namespace framework::plugins::os_facts
