// SHA-256 (FIPS 180-4) through OpenSSL, fed in pieces. OpenSSL's failures become text in one
// helper. Not thread-safe: one owner feeds each computation.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace launcher::archive {

class Sha256 {
 public:
  // A computation in the standard initial state.
  static std::expected<Sha256, std::string> start();

  std::expected<void, std::string> update(std::span<const std::uint8_t> bytes);

  // The digest as 64 lower-case hexadecimal digits; the computation is spent afterwards.
  std::expected<std::string, std::string> finish_hex();

 private:
  struct ContextFree {
    void operator()(void* context) const;
  };
  explicit Sha256(void* context) : context_(context) {}
  std::unique_ptr<void, ContextFree> context_;
};

}  // namespace launcher::archive
