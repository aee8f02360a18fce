#include "tools/asset-generator/brotli_compress.h"

#include <brotli/encode.h>

namespace asset_generator {

std::expected<std::vector<std::uint8_t>, std::string> brotli_compress(std::span<const std::uint8_t> plain) {
  // The bound is 0 only when the input is too large for the encoder to promise anything.
  std::size_t bound = BrotliEncoderMaxCompressedSize(plain.size());
  if (bound == 0 && !plain.empty()) return std::unexpected("file too large to compress");
  if (bound < 16) bound = 16;
  std::vector<std::uint8_t> stream(bound);
  std::size_t size = stream.size();
  if (!BrotliEncoderCompress(k_brotli_quality, k_brotli_window_bits, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                             &size, stream.data())) {
    return std::unexpected("brotli compression failed");
  }
  stream.resize(size);
  return stream;
}

}  // namespace asset_generator
