// Verification of minisign signatures (the public file format of the minisign tool) over
// OpenSSL's Ed25519 and BLAKE2b-512. Public keys and signatures arrive as base64 text of their
// whole files, as update feeds and the build settings carry them. Plain values and functions;
// safe for concurrent use.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace framework::plugins::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Blake2bDigest = std::array<std::uint8_t, 64>;

// The key id as minisign prints it ("36CDD873E77B173E", no leading zeros).
std::string key_id_text(const KeyId& id);

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // `base64_file`: base64 of "untrusted comment: ..." LF key line [LF]. Fails with a text that
  // begins "invalid public key: ".
  static std::expected<MinisignPublicKey, std::string> parse(std::string_view base64_file);
};

enum class SignatureAlgorithm {
  Prehashed,  // "ED": Ed25519 over the file's BLAKE2b-512 (minisign's default)
  Legacy,     // "Ed": Ed25519 over the file's bytes
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};

  // `base64_file`: base64 of the four lines of a signature file. Fails with a text that begins
  // "invalid signature: ".
  static std::expected<MinisignSignature, std::string> parse(std::string_view base64_file);
};

// BLAKE2b-512 fed piece by piece, for files too large to hold whole. Not copyable.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void update(std::span<const std::uint8_t> piece);
  Blake2bDigest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks in order: the key ids agree; the file signature verifies over `signed_message` (the
// file's BLAKE2b-512 digest for a Prehashed signature, the file's bytes for a Legacy one); the
// global signature verifies over the file signature followed by the trusted comment. Fails with
// a text naming the first check that failed.
std::expected<void, std::string> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                  std::span<const std::uint8_t> signed_message);

}  // namespace framework::plugins::updater
