// Verification of a downloaded update against the feed's signature and the configured key. The
// file is read back piece by piece for minisign's default (prehashed) signatures; a legacy
// signature covers the raw bytes, which are then read whole. Safe for concurrent use on distinct
// files.
#pragma once

#include <expected>
#include <string>

#include "framework/plugins/updater/minisign.h"
#include "framework/system/scratch_file.h"

namespace framework::plugins::updater {

// The key and the signature, read before anything is downloaded.
struct UpdateTrust {
  MinisignPublicKey key;
  MinisignSignature signature;
};

// Reads the configured key and the feed's signature text; fails with
// "The update cannot be verified: " and the reason.
std::expected<UpdateTrust, std::string> read_update_trust(const std::string& pubkey, const std::string& signature);

// Fails with "The update's signature does not verify: " and the reason when the file is not the
// one the key signed.
std::expected<void, std::string> verify_update(const UpdateTrust& trust, const system::ScratchFile& file);

}  // namespace framework::plugins::updater
