// Compresses one file for the asset table. Build-time only; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace asset_generator {

constexpr int k_brotli_quality = 11;
constexpr int k_brotli_window_bits = 22;

// One complete brotli stream of `plain` at the table's quality and window, even when it comes out
// longer than `plain`.
std::expected<std::vector<std::uint8_t>, std::string> brotli_compress(std::span<const std::uint8_t> plain);

}  // namespace asset_generator
