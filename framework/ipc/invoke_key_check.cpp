#include "framework/ipc/invoke_key_check.h"

#include <openssl/crypto.h>

namespace framework::ipc {

bool invoke_key_matches(std::string_view sent, std::string_view expected) {
  // The length is no secret (every key has the same one), so it may end the comparison early.
  if (expected.empty() || sent.size() != expected.size()) return false;
  return CRYPTO_memcmp(sent.data(), expected.data(), expected.size()) == 0;
}

}  // namespace framework::ipc
