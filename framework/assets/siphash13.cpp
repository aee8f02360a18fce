/*
 * Computes SipHash with one compression round and three finalization rounds in its 128-bit mode.
 * The message is read as little-endian 8-byte words, and each word goes through one round of a
 * four-word state. The last, partial word also carries the message length. Two three-round
 * finalizations of the same state then give the two output halves.
 */
#include "framework/assets/siphash13.h"

#include <bit>

namespace framework::assets {
namespace {

constexpr int k_compression_rounds = 1;
constexpr int k_finalization_rounds = 3;

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    // The word goes into v3 before the round and into v0 after it.
    v3 ^= m;
    for (int i = 0; i < k_compression_rounds; ++i) round();
    v0 ^= m;
  }

  std::uint64_t finalize() {
    for (int i = 0; i < k_finalization_rounds; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Byte order is fixed by the algorithm, not by the machine.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // The 128-bit mode marks itself in v1 before any input and in v2 before the first finalization.
  s.v1 ^= 0xee;

  const std::size_t whole = message.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(message.data() + i, 8));
  // The 0 to 7 tail bytes fill the low bytes and the length's low 8 bits fill the top byte. A
  // 10-byte message gives bytes 8 and 9 plus 10 << 56. A length that is a multiple of 8 still
  // compresses one word that holds only the length.
  const std::uint64_t last =
      load_le(message.data() + whole, message.size() - whole) | (static_cast<std::uint64_t>(message.size()) << 56);
  s.compress(last);

  s.v2 ^= 0xee;
  const std::uint64_t h1 = s.finalize();
  // h2 continues from the state that produced h1, after another tweak, so it runs three more
  // rounds.
  s.v1 ^= 0xdd;
  const std::uint64_t h2 = s.finalize();
  return {h1, h2};
}

}  // namespace framework::assets
