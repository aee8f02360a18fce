// The generator's placement search against the run-time lookup: every key must be found on its
// own slot, and keys outside the set must miss.
#include "framework/assets/perfect_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/asset-generator/perfect_hash_builder.h"

namespace {

using asset_generator::build_perfect_hash;
using asset_generator::PerfectHashLayout;
using framework::assets::PerfectHashMap;

// The smallest possible record: a key for the lookup to match, and nothing else.
struct Entry {
  std::string_view key;
};

// Collecting into a set removes duplicates, so exactly `count` distinct keys come back, sorted.
// Each starts with "/" and has 2 to 41 characters in total.
std::vector<std::string> random_keys(std::size_t count, std::mt19937_64& random) {
  static constexpr std::string_view k_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./";
  std::set<std::string> keys;
  while (keys.size() < count) {
    std::string key = "/";
    const std::size_t length = 1 + random() % 40;
    for (std::size_t i = 0; i < length; ++i) key += k_alphabet[random() % k_alphabet.size()];
    keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

// Lays the keys out as the generated table does and checks the lookup against it.
void expect_perfect(const std::vector<std::string>& keys, const std::vector<std::string>& outsiders) {
  // These are views into `keys`, which must outlive both the layout and the map built below.
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto layout = build_perfect_hash(views);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  ASSERT_EQ(layout->slots.size(), keys.size());

  std::vector<Entry> entries;
  std::set<std::size_t> used;
  // `slots` lists, slot by slot, the index of the key placed there, so `entries` is built in slot
  // order and a slot number indexes it directly.
  for (std::size_t index : layout->slots) {
    ASSERT_LT(index, keys.size());
    used.insert(index);
    entries.push_back({keys[index]});
  }
  // Together with the size check above, distinct indices make `slots` a permutation of the key
  // indices.
  ASSERT_EQ(used.size(), keys.size()) << "a key is missing from the entry list";

  const PerfectHashMap<Entry> map{layout->key, layout->displacements, entries};
  for (const std::string& key : keys) {
    const Entry* found = framework::assets::lookup(map, key);
    ASSERT_NE(found, nullptr) << key;
    // The key found must be the query itself, not just some key that shares its slot.
    EXPECT_EQ(found->key, key);
  }
  for (const std::string& outsider : outsiders) EXPECT_EQ(framework::assets::lookup(map, outsider), nullptr) << outsider;
}

TEST(PerfectHashBuilder, PlacesEveryKeyOfManyRandomSets) {
  std::mt19937_64 random(7);
  for (std::size_t count : {1u, 2u, 3u, 5u, 6u, 11u, 12u, 31u, 64u, 100u, 257u, 1000u}) {
    SCOPED_TRACE(count);
    // Drawing twenty extra keys from the same distinct set guarantees that the outsiders are not
    // members; after the resize, `keys` keeps the first `count` keys in sorted order.
    std::vector<std::string> keys = random_keys(count + 20, random);
    const std::vector<std::string> outsiders(keys.end() - 20, keys.end());
    keys.resize(count);
    expect_perfect(keys, outsiders);
  }
}

// The members differ by one byte or only in length, and the set includes "/" and the empty key.
TEST(PerfectHashBuilder, PlacesKeysThatDifferInOneByteOrOnlyInLength) {
  expect_perfect({"/index.html", "/index.htm", "/index.html/", "/Index.html", "/", ""},
                 {"index.html", "/INDEX.HTML", "//index.html", "/index.html/index.html"});
}

TEST(PerfectHashBuilder, UsesAboutOnePairPerFiveKeys) {
  std::mt19937_64 random(11);
  // Each pair gives a key count and its expected number of displacement pairs, which matches count
  // divided by 5, rounded up: 5 keys give 1, 6 give 2, and 16 give 4.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{1, 1}, {5, 1}, {6, 2}, {11, 3}, {15, 3}, {16, 4}};
  for (const auto& [count, pairs] : cases) {
    const std::vector<std::string> keys = random_keys(count, random);
    const auto layout = build_perfect_hash(std::vector<std::string_view>(keys.begin(), keys.end()));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->displacements.size(), pairs) << count << " keys";
  }
}

// Building the same keys twice must give the same hash key, the same displacements and the same
// slot order.
TEST(PerfectHashBuilder, IsDeterministic) {
  std::mt19937_64 random(3);
  const std::vector<std::string> keys = random_keys(40, random);
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto first = build_perfect_hash(views);
  const auto second = build_perfect_hash(views);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->key, second->key);
  EXPECT_EQ(first->displacements, second->displacements);
  EXPECT_EQ(first->slots, second->slots);
}

TEST(PerfectHashBuilder, EmptySetGivesAMapWhereEverythingIsAbsent) {
  // With no keys there are no displacements, and every lookup in the empty entry list returns
  // null, the empty key included.
  const auto layout = build_perfect_hash({});
  ASSERT_TRUE(layout.has_value());
  EXPECT_TRUE(layout->displacements.empty());
  const PerfectHashMap<Entry> map{layout->key, layout->displacements, {}};
  EXPECT_EQ(framework::assets::lookup(map, "/index.html"), nullptr);
  EXPECT_EQ(framework::assets::lookup(map, ""), nullptr);
}

TEST(PerfectHashBuilder, RefusesDuplicateKeys) {
  // Two entries with one key could never both be reached.
  const auto layout = build_perfect_hash({"/a", "/b", "/a"});
  ASSERT_FALSE(layout.has_value());
  // The error text is matched exactly.
  EXPECT_EQ(layout.error(), "duplicate keys");
}

TEST(PerfectHashLookup, FollowsTheDisplacementArithmetic) {
  // The placement written out independently: g = bits 32..63 of the first half, f1 = bits 0..31
  // of the first half, f2 = bits 0..31 of the second; pair g mod 3; slot (d2 + f1*d1 + f2) mod n.
  const std::array<std::string_view, 4> keys = {"/a.js", "/b.js", "/c.css", "/index.html"};
  const std::array<framework::assets::Displacement, 3> displacements = {{{1, 2}, {3, 4}, {5, 6}}};
  // For example, g = 7 picks pair 7 mod 3 = 1, which is {3, 4}, and the slot is (4 + f1*3 + f2)
  // mod 4.
  auto independent_slot = [&](std::uint64_t hash_key, std::string_view key) -> std::size_t {
    const auto s = framework::assets::siphash13_128(0, hash_key, key);
    const std::uint32_t g = static_cast<std::uint32_t>(s.h1 >> 32);
    const std::uint32_t f1 = static_cast<std::uint32_t>(s.h1 & 0xffffffffu);
    const std::uint32_t f2 = static_cast<std::uint32_t>(s.h2 & 0xffffffffu);
    const auto [d1, d2] = displacements[g % 3u];
    // The cast keeps the sum to 32 bits before taking the modulo, so the product may wrap.
    return static_cast<std::uint32_t>(d2 + f1 * d1 + f2) % keys.size();
  };
  // The first hash key under which the four keys land on four different slots.
  std::uint64_t hash_key = 1;
  std::array<std::size_t, 4> slot{};
  // Counts up from hash key 1 until the four keys land on four different slots under the
  // independent arithmetic.
  for (;; ++hash_key) {
    std::set<std::size_t> distinct;
    for (std::size_t i = 0; i < keys.size(); ++i) distinct.insert(slot[i] = independent_slot(hash_key, keys[i]));
    if (distinct.size() == keys.size()) break;
  }
  std::array<Entry, 4> entries{};
  // Puts each key on its computed slot, giving the entry array that a builder using this
  // arithmetic would produce.
  for (std::size_t i = 0; i < keys.size(); ++i) entries[slot[i]] = {keys[i]};
  const PerfectHashMap<Entry> map{hash_key, displacements, entries};
  // Pointer equality shows that the lookup chose exactly the slot the independent arithmetic
  // computed.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(framework::assets::lookup(map, keys[i]), &entries[slot[i]]);
  // The same map under another hash key puts at least one key elsewhere.
  const PerfectHashMap<Entry> rekeyed{hash_key + 1, displacements, entries};
  int found = 0;
  for (std::string_view key : keys) found += framework::assets::lookup(rekeyed, key) != nullptr;
  // A count below 4 means at least one key landed on a slot holding a different key and the lookup
  // returned null for it.
  EXPECT_LT(found, 4);
}

}  // namespace
