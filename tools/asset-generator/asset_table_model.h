// Turns the files of a front end's build output into the asset table's content: compressed
// streams, script hashes and the two perfect-hash layouts. Build-time only; pure.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tools/asset-generator/dist_files.h"
#include "tools/asset-generator/perfect_hash_builder.h"

namespace asset_generator {

struct StoredAsset {
  std::string key;
  std::vector<std::uint8_t> stream;
  std::size_t plain_size = 0;
};

struct PageHashes {
  std::string key;
  std::vector<std::string> scripts;  // source expressions, one per script element, in order
};

struct AssetTableModel {
  std::vector<StoredAsset> assets;  // in key order
  std::vector<std::string> global_scripts;  // one per ".js" file, in key order
  std::vector<PageHashes> pages;  // one per ".html" file, in key order
  PerfectHashLayout asset_layout;  // over `assets`
  PerfectHashLayout page_layout;  // over `pages`
};

// `files` must be in key order (as read_dist_files gives them).
std::expected<AssetTableModel, std::string> build_asset_table_model(const std::vector<DistFile>& files);

}  // namespace asset_generator
