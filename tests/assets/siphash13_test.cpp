// SipHash-1-3-128 checked against OpenSSL's SipHash MAC run with one compression and three
// finalization rounds, over random keys and messages of every length class.
#include "framework/assets/siphash13.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using framework::assets::SipHash128;
using framework::assets::siphash13_128;

// Reads 8 bytes as a little-endian value, whatever the host's byte order.
std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// The inverse of load_le: writes the value as 8 little-endian bytes.
void store_le(std::uint64_t v, unsigned char* p) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

class OpenSslSipHash {
 public:
  // Fetches the SipHash MAC from the default library context; the result is null if no provider
  // offers it, which available() reports.
  OpenSslSipHash() : mac_(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr)) {}
  ~OpenSslSipHash() { EVP_MAC_free(mac_); }
  bool available() const { return mac_ != nullptr; }

  // Builds the 16-byte SipHash key from k0 followed by k1, each written little-endian.
  SipHash128 hash(std::uint64_t k0, std::uint64_t k1, const std::vector<std::uint8_t>& message) const {
    std::array<unsigned char, 16> key{};
    store_le(k0, key.data());
    store_le(k1, key.data() + 8);
    // An output size of 16 selects the 128-bit variant, and c-rounds 1 with d-rounds 3 select the
    // 1-3 round counts.
    std::size_t size = 16;
    unsigned int c_rounds = 1, d_rounds = 3;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                                 OSSL_PARAM_construct_uint("c-rounds", &c_rounds),
                                 OSSL_PARAM_construct_uint("d-rounds", &d_rounds), OSSL_PARAM_construct_end()};
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac_);
    std::array<unsigned char, 16> out{};
    std::size_t out_size = 0;
    // The && chain stops at the first step that fails, and the context is freed afterwards in
    // every case.
    const bool ok = ctx != nullptr && EVP_MAC_CTX_set_params(ctx, params) == 1 &&
                    EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, message.data(), message.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &out_size, out.size()) == 1;
    EVP_MAC_CTX_free(ctx);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out_size, 16u);
    // h1 comes from output bytes 0 to 7 and h2 from bytes 8 to 15, both read little-endian.
    return {load_le(out.data()), load_le(out.data() + 8)};
  }

 private:
  EVP_MAC* mac_;
};

TEST(SipHash13, MatchesOpenSslOverRandomKeysAndMessages) {
  OpenSslSipHash oracle;
  ASSERT_TRUE(oracle.available());
  std::mt19937_64 random(20240611);
  // Every length up to several blocks covers each tail length and the block loop; a few long
  // messages cover many blocks.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 256u, 1000u, 4097u}) lengths.push_back(n);
  for (std::size_t length : lengths) {
    for (int trial = 0; trial < 8; ++trial) {
      // The first trial at each length uses k0 = 0, the value the table lookup passes as the first
      // key word.
      const std::uint64_t k0 = trial == 0 ? 0 : random();
      const std::uint64_t k1 = random();
      std::vector<std::uint8_t> message(length);
      for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
      const SipHash128 expected = oracle.hash(k0, k1, message);
      // Calls the byte-span overload explicitly, so the text overload is left to the next test.
      const SipHash128 actual = siphash13_128(k0, k1, std::span<const std::uint8_t>(message));
      ASSERT_EQ(actual.h1, expected.h1) << "length " << length << " trial " << trial;
      ASSERT_EQ(actual.h2, expected.h2) << "length " << length << " trial " << trial;
    }
  }
}

TEST(SipHash13, TextOverloadHashesTheBytesAlone) {
  OpenSslSipHash oracle;
  ASSERT_TRUE(oracle.available());
  const std::string_view key = "/assets/index-abc12345.js";
  const SipHash128 expected = oracle.hash(0, 0x0123456789abcdefULL, std::vector<std::uint8_t>(key.begin(), key.end()));
  // The text overload must equal the MAC of exactly these bytes, with no terminator and no length
  // prefix added.
  const SipHash128 actual = siphash13_128(0, 0x0123456789abcdefULL, key);
  EXPECT_EQ(actual.h1, expected.h1);
  EXPECT_EQ(actual.h2, expected.h2);
}

}  // namespace
