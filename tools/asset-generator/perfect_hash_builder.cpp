/*
 * Builds a hash-and-displace perfect-hash layout for distinct keys. build_perfect_hash draws hash
 * keys from a splitmix64 sequence started at a fixed seed, and try_layout attempts a full
 * placement under each one. Keys are grouped into buckets by displacement index, about five per
 * bucket. Each bucket then searches for a displacement pair that sends all its keys to unoccupied
 * slots. The first hash key under which every bucket fits is returned, so equal input gives an
 * equal layout.
 */
#include "tools/asset-generator/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace asset_generator {
namespace {

using framework::assets::Displacement;
using framework::assets::KeyHashes;

// This is the number of hash keys tried before build_perfect_hash gives up.
constexpr int k_hash_key_attempts = 4096;
constexpr std::uint64_t k_seed = 0x5452564941535354ULL;  // fixed, so the output is reproducible

// Each call advances `state` and mixes the result, so repeated calls from k_seed yield the same
// fixed sequence of hash keys.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt under a fixed hash key: buckets are placed largest first, each with the first
// displacement pair (in (d1, d2) order) that puts all its keys on free, distinct slots.
std::optional<PerfectHashLayout> try_layout(std::uint64_t hash_key, const std::vector<std::string_view>& keys,
                                            std::size_t pair_count) {
  const std::size_t n = keys.size();
  std::vector<KeyHashes> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = framework::assets::hash_key(hash_key, keys[i]);
    buckets[framework::assets::displacement_index(hashes[i], pair_count)].push_back(i);
  }
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // Larger buckets go first, while most slots are still free. stable_sort keeps equal-sized
  // buckets in index order, which keeps the result deterministic.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  // A slot value of n marks the slot as free, since n is never a valid key index.
  PerfectHashLayout layout{hash_key, std::vector<Displacement>(pair_count, Displacement{0, 0}),
                           std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> chosen;
  for (std::size_t bucket : order) {
    // Buckets are sorted by size, so the first empty one means all the rest are empty too.
    if (buckets[bucket].empty()) break;
    bool placed = false;
    // Up to n*n pairs are tried, with each of d1 and d2 running from 0 to n-1.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        chosen.clear();
        for (std::size_t key : buckets[bucket]) {
          const std::size_t slot = framework::assets::slot_for(hashes[key], {d1, d2}, n);
          // A pair is rejected if any slot is already taken, or if two keys of this bucket land on
          // the same slot.
          if (layout.slots[slot] != n || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) break;
          chosen.push_back(slot);
        }
        if (chosen.size() != buckets[bucket].size()) continue;
        // chosen[k] is the slot of buckets[bucket][k], since both were filled in the same order.
        for (std::size_t k = 0; k < chosen.size(); ++k) layout.slots[chosen[k]] = buckets[bucket][k];
        layout.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that cannot be placed fails the whole hash key, and the caller moves on to the
    // next one.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::expected<PerfectHashLayout, std::string> build_perfect_hash(const std::vector<std::string_view>& keys) {
  if (keys.empty()) return PerfectHashLayout{};
  // Equal keys hash alike and could never get separate slots, so duplicates are rejected before
  // any search.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return std::unexpected("duplicate keys");
  }
  // This is a ceiling division. For example, 12 keys give (12+4)/5 = 3 displacement pairs.
  const std::size_t pair_count = (keys.size() + k_keys_per_displacement - 1) / k_keys_per_displacement;
  std::uint64_t state = k_seed;
  for (int attempt = 0; attempt < k_hash_key_attempts; ++attempt) {
    if (auto layout = try_layout(splitmix64(state), keys, pair_count)) return std::move(*layout);
  }
  return std::unexpected("no hash key places every key on a slot of its own");
}

}  // namespace asset_generator
