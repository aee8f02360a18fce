/*
 * Computes SHA-256 through OpenSSL's EVP interface: start makes and initialises a context the
 * object owns, update feeds pieces, and finish_hex finalises and renders the digest as hex, in
 * that order. Each OpenSSL failure becomes text through one helper that also empties OpenSSL's
 * error queue.
 */
#include "src/archive/sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace launcher::archive {

namespace {

// OpenSSL's queued error, or a fixed text when it left none; the queue is emptied either way.
std::string openssl_error_text(const char* operation) {
  // The earliest queued code is reported; clearing drops any later ones, so a later, unrelated
  // failure cannot report them.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string("SHA-256 ") + operation + " failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

EVP_MD_CTX* as_context(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

void Sha256::ContextFree::operator()(void* context) const { EVP_MD_CTX_free(as_context(context)); }

std::expected<Sha256, std::string> Sha256::start() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return std::unexpected(openssl_error_text("start"));
  // Owned before initialisation, so ContextFree releases the context when EVP_DigestInit_ex fails.
  Sha256 digest(context);
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    return std::unexpected(openssl_error_text("start"));
  }
  return digest;
}

std::expected<void, std::string> Sha256::update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(as_context(context_.get()), bytes.data(), bytes.size()) != 1) {
    return std::unexpected(openssl_error_text("update"));
  }
  return {};
}

std::expected<std::string, std::string> Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(as_context(context_.get()), digest, &length) != 1) {
    return std::unexpected(openssl_error_text("finish"));
  }
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0xA7 gives "a" then "7", so 32 digest bytes make 64 digits.
    text += k_hex[digest[i] >> 4];
    text += k_hex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace launcher::archive
