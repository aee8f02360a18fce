// The lookup of a compile-time perfect-hash map: one SipHash pass over the key picks a
// displacement pair, the pair picks the one slot the key can occupy, and one comparison decides.
// The table generator places keys with these same functions. Pure; safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "framework/assets/siphash13.h"

namespace framework::assets {

using Displacement = std::pair<std::uint32_t, std::uint32_t>;  // (d1, d2)

// A view of constant data: the hash key, the displacement pairs and the entries laid out by slot.
// T has a `key` member convertible to std::string_view.
template <typename T>
struct PerfectHashMap {
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
  std::span<const T> entries;
};

// The three numbers a key's hash contributes to its placement.
struct KeyHashes {
  std::uint32_t g;   // chooses the displacement pair
  std::uint32_t f1;  // multiplied by d1
  std::uint32_t f2;  // added to d2
};

// The SipHash key is (0, hash_key): the map's key is the second half; the message is the key's
// bytes alone.
inline KeyHashes hash_key(std::uint64_t hash_key, std::string_view key) {
  const SipHash128 s = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(s.h1 >> 32), static_cast<std::uint32_t>(s.h1),
          static_cast<std::uint32_t>(s.h2)};
}

// Index of the displacement pair for `hashes`; `pair_count` must not be 0.
inline std::size_t displacement_index(const KeyHashes& hashes, std::size_t pair_count) {
  return static_cast<std::uint32_t>(hashes.g % static_cast<std::uint32_t>(pair_count));
}

// The slot for `hashes` under `d`; the arithmetic wraps at 2^32 on purpose. `entry_count` must
// not be 0.
inline std::size_t slot_for(const KeyHashes& hashes, Displacement d, std::size_t entry_count) {
  const std::uint32_t mixed = d.second + hashes.f1 * d.first + hashes.f2;
  return mixed % static_cast<std::uint32_t>(entry_count);
}

// The entry whose key equals `key` byte for byte, or nullptr. Allocates nothing.
template <typename T>
const T* lookup(const PerfectHashMap<T>& map, std::string_view key) {
  if (map.displacements.empty() || map.entries.empty()) return nullptr;
  const KeyHashes hashes = hash_key(map.key, key);
  const Displacement d = map.displacements[displacement_index(hashes, map.displacements.size())];
  const T& candidate = map.entries[slot_for(hashes, d, map.entries.size())];
  return std::string_view(candidate.key) == key ? &candidate : nullptr;
}

}  // namespace framework::assets
