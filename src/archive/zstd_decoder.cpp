#include <zstd.h>

#include "src/archive/entry_decoder.h"

namespace launcher::archive {

namespace {

// libzstd's result codes as texts: the library's own error name.
std::string zstd_error_text(std::size_t code) { return ZSTD_getErrorName(code); }

class ZstdDecoder final : public EntryDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {}
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

  bool valid() const { return context_ != nullptr; }

  std::expected<void, std::string> reset() override {
    const std::size_t code = ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
    if (ZSTD_isError(code)) return std::unexpected(zstd_error_text(code));
    at_frame_end_ = true;
    return {};
  }

  std::expected<DecodeStep, std::string> step(std::span<const std::uint8_t> input, bool input_ends,
                                              std::span<std::uint8_t> output) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    if (!input.empty()) {
      const std::size_t code = ZSTD_decompressStream(context_, &out, &in);
      if (ZSTD_isError(code)) return std::unexpected(zstd_error_text(code));
      // 0 means a frame is complete and flushed; more frames may follow in the same entry.
      at_frame_end_ = code == 0;
    } else if (!at_frame_end_) {
      // A frame may still hold decoded bytes that did not fit into the last output span.
      const std::size_t code = ZSTD_decompressStream(context_, &out, &in);
      if (ZSTD_isError(code)) return std::unexpected(zstd_error_text(code));
      at_frame_end_ = code == 0;
    }
    const bool finished = at_frame_end_ && input_ends && in.pos == in.size;
    return DecodeStep{in.pos, out.pos, finished};
  }

 private:
  ZSTD_DCtx* context_;
  bool at_frame_end_ = true;
};

}  // namespace

std::expected<std::unique_ptr<EntryDecoder>, std::string> make_zstd_decoder() {
  auto decoder = std::make_unique<ZstdDecoder>();
  if (!decoder->valid()) return std::unexpected(std::string("zstd: out of memory"));
  return decoder;
}

}  // namespace launcher::archive
