/*
 * Serves the compiled-in pages. get_asset finds a record and decodes its brotli stream, while
 * iter_assets and asset_csp_hashes only return views into the constant tables. Nothing is cached,
 * so every get_asset call decompresses again into its own buffer.
 */
#include "framework/assets/embedded_asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace framework::assets {
namespace {

constexpr std::size_t k_staging_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t expected_size) {
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // A failed decoder creation is reported like a damaged stream: no value.
  if (!decoder) return std::nullopt;

  std::array<std::uint8_t, k_staging_size> input{};
  std::array<std::uint8_t, k_staging_size> output{};
  std::vector<std::uint8_t> plain;
  plain.reserve(expected_size);

  std::size_t consumed = 0;  // bytes of `stream` moved into the input buffer so far
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();

  for (;;) {
    // The staging input is refilled only once the decoder has taken every byte of the previous
    // chunk. For example, a 10,000-byte stream arrives as chunks of 4,096, 4,096 and 1,808 bytes.
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(k_staging_size, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, n, input.data());
      consumed += n;
      available_in = n;
      next_in = input.data();
    }

    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Each round's output is appended before the result is read. On NEEDS_MORE_OUTPUT the staging
    // buffer was full, and the loop simply runs again to drain more.
    plain.insert(plain.end(), output.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The stored data is exactly one stream: bytes after its last meta-block mean damage.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // A stream that runs out before its last meta-block is cut short.
        if (consumed == stream.size() && available_in == 0) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

void EmbeddedAssetTable::setup_assets(runtime::AppHandle&) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::get_asset(std::string_view key) const {
  const AssetRecord* record = lookup(assets_, key);
  if (record == nullptr) return std::nullopt;
  // The stored size only seeds the reservation; the vector grows past it as far as the plain
  // content needs.
  return decode_brotli_stream(record->data, record->data.size());
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetTable::iter_assets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(assets_.entries.size());
  for (const AssetRecord& record : assets_.entries) out.emplace_back(record.key, record.data);
  return out;
}

std::vector<CspHashRecord> EmbeddedAssetTable::asset_csp_hashes(std::string_view key) const {
  // Global records come first, then the page's own, in the order the interface promises. A key
  // without page records gets the global ones alone.
  std::vector<CspHashRecord> out(global_hashes_.begin(), global_hashes_.end());
  if (const PageHashEntry* page = lookup(page_hashes_, key)) {
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  }
  return out;
}

}  // namespace framework::assets
