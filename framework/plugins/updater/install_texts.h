// The failure texts that installing an update shares across platforms.
#pragma once

#include <string_view>

namespace framework::plugins::updater {

inline constexpr std::string_view k_invalid_binary_format = "invalid updater binary format";
inline constexpr std::string_view k_binary_not_found = "binary for the current target not found in the archive";

}  // namespace framework::plugins::updater
