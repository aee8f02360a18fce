// Page content compiled into the program: brotli streams behind a perfect-hash map, plus the
// script hashes that a served page's policy must carry. The table only views constant data and
// holds no state, so it is safe for concurrent use; each get_asset call decodes into buffers of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets/assets.h"
#include "framework/assets/perfect_hash.h"

namespace framework::assets {

// One file: its asset key ("/" + path with "/" separators) and its content as one brotli stream.
struct AssetRecord {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

// The policy records of one HTML page alone.
struct PageHashEntry {
  std::string_view key;
  std::span<const CspHashRecord> hashes;
};

class EmbeddedAssetTable final : public Assets {
 public:
  constexpr EmbeddedAssetTable(PerfectHashMap<AssetRecord> assets, std::span<const CspHashRecord> global_hashes,
                               PerfectHashMap<PageHashEntry> page_hashes)
      : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // Nothing to prepare: the table is complete at compile time.
  void setup_assets(runtime::AppHandle& app) override;

  // Decodes afresh on every call; no value for an absent key or a stream that does not decode
  // completely (never a part of a file).
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const override;

  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter_assets() const override;

  std::vector<CspHashRecord> asset_csp_hashes(std::string_view key) const override;

 private:
  PerfectHashMap<AssetRecord> assets_;
  std::span<const CspHashRecord> global_hashes_;
  PerfectHashMap<PageHashEntry> page_hashes_;
};

// Decodes one complete brotli stream through fixed 4,096-byte staging buffers. No value when the
// stream is damaged or ends early. `expected_size` only sizes the first reservation.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t expected_size);

}  // namespace framework::assets
