// Chooses a hash key and displacement pairs that give every key a slot of its own under the
// run-time lookup, and the slot order of the entry list. Build-time only; pure, safe for
// concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/perfect_hash.h"

namespace asset_generator {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<framework::assets::Displacement> displacements;
  std::vector<std::size_t> slots;  // slots[s] = index into the input keys of the key at slot s
};

// About five keys share one displacement pair.
constexpr std::size_t k_keys_per_displacement = 5;

// Deterministic: the same keys always give the same layout. Fails on duplicate keys or when no
// hash key in the search budget works (only conceivable for pathological inputs). No keys gives
// an empty layout, which the lookup reads as "absent" for every key.
std::expected<PerfectHashLayout, std::string> build_perfect_hash(const std::vector<std::string_view>& keys);

}  // namespace asset_generator
