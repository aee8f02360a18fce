/*
 * Turns the sorted build-output files into the asset table model in one pass. Each file is
 * brotli-compressed and stored with its plain size. A ".js" file adds a hash of its whole content
 * to the global scripts. An ".html" file adds one hash per inline script, in document order. After
 * the pass, one perfect-hash layout is built over the asset keys and another over the page keys.
 * The first failure ends the build with a message naming the file or the map.
 */
#include "tools/asset-generator/asset_table_model.h"

#include <string_view>

#include "tools/asset-generator/brotli_compress.h"
#include "tools/asset-generator/html_scripts.h"

namespace asset_generator {

std::expected<AssetTableModel, std::string> build_asset_table_model(const std::vector<DistFile>& files) {
  AssetTableModel model;
  for (const DistFile& file : files) {
    auto stream = brotli_compress(file.content);
    // Prefixing the key lets the caller tell which file failed.
    if (!stream) return std::unexpected(file.key + ": " + stream.error());
    model.assets.push_back({file.key, std::move(*stream), file.content.size()});

    if (file.key.ends_with(".js")) model.global_scripts.push_back(sha256_source_expression(file.content));
    if (file.key.ends_with(".html")) {
      PageHashes page{file.key, {}};
      const std::string_view html(reinterpret_cast<const char*>(file.content.data()), file.content.size());
      for (const std::string& script : script_texts(html)) page.scripts.push_back(sha256_source_expression(script));
      model.pages.push_back(std::move(page));
    }
  }

  // These views point into the keys held by model.assets, which does not change again before the
  // layout is built. The layout's slot indices are positions in model.assets, so that vector must
  // keep its order afterwards.
  std::vector<std::string_view> asset_keys;
  for (const StoredAsset& asset : model.assets) asset_keys.push_back(asset.key);
  auto asset_layout = build_perfect_hash(asset_keys);
  if (!asset_layout) return std::unexpected("asset map: " + asset_layout.error());
  model.asset_layout = std::move(*asset_layout);

  // Same for pages: slot indices of page_layout are positions in model.pages.
  std::vector<std::string_view> page_keys;
  for (const PageHashes& page : model.pages) page_keys.push_back(page.key);
  auto page_layout = build_perfect_hash(page_keys);
  if (!page_layout) return std::unexpected("page-hash map: " + page_layout.error());
  model.page_layout = std::move(*page_layout);
  return model;
}

}  // namespace asset_generator
