// SipHash with one compression round and three finalization rounds, in its 128-bit output mode.
// The build-time table generator and the run-time lookup both use this one implementation, so the
// two always agree. Pure functions; safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace framework::assets {

// The two 64-bit halves of a 128-bit SipHash output, in the order they are produced.
struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

// Hashes `message` under the 128-bit key (k0, k1). k0 and k1 are the little-endian readings of
// the key's first and second eight bytes; h1 and h2 are the little-endian readings of the output's
// first and second eight bytes.
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message);

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  return siphash13_128(
      k0, k1, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

}  // namespace framework::assets
