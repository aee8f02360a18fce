#include <zlib.h>

#include <climits>
#include <string_view>

#include "src/archive/entry_decoder.h"

namespace launcher::archive {

namespace {

// zlib's codes as texts. Bad data reads as "corrupt deflate stream"; the rest keep zlib's words.
std::string zlib_error_text(int code) {
  if (code == Z_DATA_ERROR || code == Z_NEED_DICT) return "corrupt deflate stream";
  return std::string("deflate: ") + zError(code);
}

class DeflateDecoder final : public EntryDecoder {
 public:
  DeflateDecoder() = default;
  DeflateDecoder(const DeflateDecoder&) = delete;
  DeflateDecoder& operator=(const DeflateDecoder&) = delete;
  ~DeflateDecoder() override { inflateEnd(&stream_); }

  std::expected<void, std::string> init() {
    // Negative window bits: ZIP entries carry raw deflate, without a zlib header or trailer.
    const int code = inflateInit2(&stream_, -MAX_WBITS);
    if (code != Z_OK) return std::unexpected(zlib_error_text(code));
    return {};
  }

  std::expected<void, std::string> reset() override {
    const int code = inflateReset(&stream_);
    if (code != Z_OK) return std::unexpected(zlib_error_text(code));
    return {};
  }

  std::expected<DecodeStep, std::string> step(std::span<const std::uint8_t> input, bool,
                                              std::span<std::uint8_t> output) override {
    // zlib counts in 32-bit units; larger spans are simply taken in parts.
    const auto in_size = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
    const auto out_size = static_cast<uInt>(std::min<std::size_t>(output.size(), UINT_MAX));
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = in_size;
    stream_.next_out = output.data();
    stream_.avail_out = out_size;
    const int code = inflate(&stream_, Z_NO_FLUSH);
    DecodeStep done{in_size - stream_.avail_in, out_size - stream_.avail_out, code == Z_STREAM_END};
    // Z_BUF_ERROR only says that no progress was possible; the caller judges that.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return std::unexpected(zlib_error_text(code));
    }
    return done;
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::expected<std::unique_ptr<EntryDecoder>, std::string> make_deflate_decoder() {
  auto decoder = std::make_unique<DeflateDecoder>();
  if (auto ready = decoder->init(); !ready) return std::unexpected(ready.error());
  return decoder;
}

}  // namespace launcher::archive
