/*
 * Checks minisign public keys and signatures with OpenSSL. Both parse functions follow the same
 * path: they decode the base64 of a whole file, split it into lines, check the line count and
 * prefixes, and cut fixed-size decoded lines into algorithm, key id and key or signature bytes.
 * verify_signature then checks the key ids, the file signature and the global signature, in that
 * order. Blake2b512 supplies the digest that a Prehashed signature is made over, fed piece by
 * piece.
 */
#include "framework/plugins/updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

#include "framework/base/base64.h"

namespace framework::plugins::updater {
namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment: ";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

// The file's lines without their line ends ("\n" or "\r\n"); a final line end adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Example: "a\r\n\nb" gives "a", "" and "b". Empty lines in the middle are kept, so they count
  // toward the line checks.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, std::string> decode_fixed(std::string_view line) {
  auto bytes = base64_decode(line);
  // A decoded line of the wrong length fails, as does one that is not base64. Callers replace this
  // empty text with their own.
  if (!bytes || bytes->size() != N) return std::unexpected("");
  std::array<std::uint8_t, N> out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// The decoded file text and its lines; the text owns the bytes the lines point into.
struct DecodedFile {
  std::string text;
  std::vector<std::string_view> lines;
};

std::expected<DecodedFile, std::string> decode_file(std::string_view base64_file) {
  auto bytes = base64_decode(base64_file);
  if (!bytes) return std::unexpected("the text is not base64");
  DecodedFile file{std::string(bytes->begin(), bytes->end()), {}};
  // The decoded bytes become text to be split into lines, so a NUL byte in them is refused.
  if (file.text.find('\0') != std::string::npos) return std::unexpected("the file holds a NUL byte");
  file.lines = lines_of(file.text);
  return file;
}

bool ed25519_verify(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 64> signature,
                    std::span<const std::uint8_t> message) {
  // Ed25519 takes no separate digest, so the digest arguments are null and the message is checked
  // in one EVP_DigestVerify call. Any failure to create a key or context counts as a mismatch, and
  // both objects are freed on every path.
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool valid = context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
               EVP_DigestVerify(context, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return valid;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string text;
  // minisign prints the id as a little-endian 64-bit number in upper-case hexadecimal, without
  // leading zeros.
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text.push_back(k_hex[*byte >> 4]);
    text.push_back(k_hex[*byte & 0x0F]);
  }
  // The min never erases the last digit, so the result has at least one character.
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return text;
}

std::expected<MinisignPublicKey, std::string> MinisignPublicKey::parse(std::string_view base64_file) {
  auto fail = [](std::string_view why) { return std::unexpected("invalid public key: " + std::string(why)); };
  auto file = decode_file(base64_file);
  if (!file) return fail(file.error());
  const auto& lines = file->lines;
  if (lines.size() != 2 || !lines[0].starts_with(k_untrusted_prefix)) {
    return fail("expected an untrusted comment line and a key line");
  }
  // The 42 decoded bytes are the 2-byte algorithm "Ed", the 8-byte key id, and the 32-byte Ed25519
  // key.
  auto raw = decode_fixed<42>(lines[1]);
  if (!raw) return fail("the key line is not 42 bytes of base64");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("the key is not an Ed25519 key");
  MinisignPublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> MinisignSignature::parse(std::string_view base64_file) {
  auto fail = [](std::string_view why) { return std::unexpected("invalid signature: " + std::string(why)); };
  auto file = decode_file(base64_file);
  if (!file) return fail(file.error());
  const auto& lines = file->lines;
  if (lines.size() != 4) return fail("expected four lines");
  if (!lines[0].starts_with(k_untrusted_prefix)) return fail("the first line is not an untrusted comment");
  // The 74 decoded bytes are the 2-byte algorithm, the 8-byte key id, and the 64-byte signature.
  auto raw = decode_fixed<74>(lines[1]);
  if (!raw) return fail("the signature line is not 74 bytes of base64");
  if (!lines[2].starts_with(k_trusted_prefix)) return fail("the third line is not a trusted comment");
  auto global = decode_fixed<64>(lines[3]);
  if (!global) return fail("the global signature is not 64 bytes of base64");

  MinisignSignature signature;
  // The algorithm bytes decide what the caller must pass to verify_signature: "ED" needs the
  // file's BLAKE2b-512 digest, "Ed" needs the file's bytes.
  std::string_view algorithm(reinterpret_cast<const char*>(raw->data()), 2);
  if (algorithm == "ED") {
    signature.algorithm = SignatureAlgorithm::Prehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = SignatureAlgorithm::Legacy;
  } else {
    return fail("unknown signature algorithm");
  }
  std::copy(raw->begin() + 2, raw->begin() + 10, signature.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(k_trusted_prefix.size()));
  signature.global_signature = *global;
  return signature;
}

struct Blake2b512::State {
  // Construction sets up the context for BLAKE2b-512, and each update adds bytes to it.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->context, EVP_blake2b512(), nullptr);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::uint8_t> piece) {
  EVP_DigestUpdate(state_->context, piece.data(), piece.size());
}

// Call this once, after the last update: it does not reinitialize the context, so no further
// updates or digests follow. All 64 bytes of the digest are written.
Blake2bDigest Blake2b512::finish() {
  Blake2bDigest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  return digest;
}

std::expected<void, std::string> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                  std::span<const std::uint8_t> signed_message) {
  // Checking the key ids first gives a clearer text than a bare signature mismatch when the wrong
  // key is configured.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the signature was made by another key (key id " + key_id_text(signature.key_id) +
                           ", expected " + key_id_text(key.key_id) + ")");
  }
  if (!ed25519_verify(key.key, signature.signature, signed_message)) {
    return std::unexpected(std::string("the signature does not match the file"));
  }
  // The global message is the 64 signature bytes followed by the trusted comment's bytes, with no
  // separator, so a changed comment fails here even when the file signature holds.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key.key, signature.global_signature, global_message)) {
    return std::unexpected(std::string("the trusted comment does not match its signature"));
  }
  return {};
}

}  // namespace framework::plugins::updater
