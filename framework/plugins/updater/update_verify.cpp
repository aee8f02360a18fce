/*
 * Checks a downloaded scratch file against a minisign signature. read_update_trust parses the key
 * and the signature before any download. verify_update then reads the file back through
 * read_pieces: for prehashed signatures it feeds a BLAKE2b-512 hash, and for legacy ones it
 * collects every byte. verify_signature then judges the resulting message.
 */
#include "framework/plugins/updater/update_verify.h"

#include <array>
#include <vector>

namespace framework::plugins::updater {
namespace {

constexpr std::size_t k_read_piece = 1 << 16;

// Calls `take` with each piece of the file in order.
template <class Take>
std::expected<void, std::string> read_pieces(const system::ScratchFile& file, Take take) {
  std::vector<std::uint8_t> buffer(k_read_piece);
  std::uint64_t offset = 0;
  // Reads until the file's recorded size is reached. A read of 0 before that means the file holds
  // less than its size says.
  while (offset < file.size()) {
    auto got = file.read_at(offset, buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(std::string("the download ended early"));
    take(std::span<const std::uint8_t>(buffer.data(), *got));
    offset += *got;
  }
  return {};
}

}  // namespace

std::expected<UpdateTrust, std::string> read_update_trust(const std::string& pubkey, const std::string& signature) {
  constexpr std::string_view k_prefix = "The update cannot be verified: ";
  auto key = MinisignPublicKey::parse(pubkey);
  if (!key) return std::unexpected(std::string(k_prefix) + key.error());
  auto parsed = MinisignSignature::parse(signature);
  if (!parsed) return std::unexpected(std::string(k_prefix) + parsed.error());
  return UpdateTrust{*key, std::move(*parsed)};
}

std::expected<void, std::string> verify_update(const UpdateTrust& trust, const system::ScratchFile& file) {
  constexpr std::string_view k_prefix = "The update's signature does not verify: ";
  std::vector<std::uint8_t> message;
  // Prehashed: the signed message is the 64-byte digest of the whole file, so only one piece is
  // held at a time.
  if (trust.signature.algorithm == SignatureAlgorithm::Prehashed) {
    Blake2b512 hash;
    auto read = read_pieces(file, [&](std::span<const std::uint8_t> piece) { hash.update(piece); });
    if (!read) return std::unexpected(std::string(k_prefix) + read.error());
    auto digest = hash.finish();
    message.assign(digest.begin(), digest.end());
  } else {
    // Legacy: the message is the file itself, reserved at its full size up front.
    message.reserve(file.size());
    auto read = read_pieces(file, [&](std::span<const std::uint8_t> piece) {
      message.insert(message.end(), piece.begin(), piece.end());
    });
    if (!read) return std::unexpected(std::string(k_prefix) + read.error());
  }
  auto verified = verify_signature(trust.key, trust.signature, message);
  if (!verified) return std::unexpected(std::string(k_prefix) + verified.error());
  return {};
}

}  // namespace framework::plugins::updater
