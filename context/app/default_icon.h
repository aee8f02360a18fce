// The default window icon: the brand icon's 256x256 8-bit RGBA pixels, rows from the top,
// generated at build time from icons/icon.png and kept in read-only data.
#pragma once

#include <cstdint>

namespace context {

inline constexpr std::uint32_t k_default_icon_size = 256;
extern const std::uint8_t k_default_icon_rgba[k_default_icon_size * k_default_icon_size * 4];

}  // namespace context
