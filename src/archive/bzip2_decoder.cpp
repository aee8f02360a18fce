/*
 * Wraps libbzip2's decompression stream behind EntryDecoder. make_bzip2_decoder returns a decoder
 * with no stream started, so reset must run before the first step. reset ends any live stream and
 * starts a new one. step points the stream at the caller's spans, runs one BZ2_bzDecompress, and
 * reports progress from how far the avail counters fell.
 */
#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "src/archive/entry_decoder.h"

namespace launcher::archive {

namespace {

// libbzip2's codes as texts, each with the "bzip2: " mark.
std::string bzip2_error_text(int code) {
  // Any code not named here keeps its number in the text.
  switch (code) {
    case BZ_DATA_ERROR: return "bzip2: invalid data";
    case BZ_DATA_ERROR_MAGIC: return "bzip2: bz2 header missing";
    case BZ_MEM_ERROR: return "bzip2: out of memory";
    case BZ_PARAM_ERROR: return "bzip2: invalid parameters";
    case BZ_SEQUENCE_ERROR: return "bzip2: sequence of calls is invalid";
    default: return "bzip2: unexpected error " + std::to_string(code);
  }
}

class Bzip2Decoder final : public EntryDecoder {
 public:
  Bzip2Decoder() = default;
  // A copy would hold the same library state and end it a second time.
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
  ~Bzip2Decoder() override { end(); }

  // libbzip2 has no reset: a new entry gets a fresh state.
  std::expected<void, std::string> reset() override {
    end();
    stream_ = {};
    // The arguments are verbosity 0 and the normal, non-small memory mode.
    const int code = BZ2_bzDecompressInit(&stream_, 0, 0);
    if (code != BZ_OK) return std::unexpected(bzip2_error_text(code));
    // live_ is set only after a successful init, so a failed init is never passed to
    // BZ2_bzDecompressEnd.
    live_ = true;
    return {};
  }

  std::expected<DecodeStep, std::string> step(std::span<const std::uint8_t> input, bool,
                                              std::span<std::uint8_t> output) override {
    // bz_stream counts in unsigned int, so a larger span is taken in parts over later steps.
    const auto in_size = static_cast<unsigned>(std::min<std::size_t>(input.size(), UINT_MAX));
    const auto out_size = static_cast<unsigned>(std::min<std::size_t>(output.size(), UINT_MAX));
    // next_in is declared non-const, but the library only reads from it.
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    stream_.avail_in = in_size;
    stream_.next_out = reinterpret_cast<char*>(output.data());
    stream_.avail_out = out_size;
    const int code = BZ2_bzDecompress(&stream_);
    if (code != BZ_OK && code != BZ_STREAM_END) return std::unexpected(bzip2_error_text(code));
    // Progress is measured by what the library left in its counters: 100 bytes given with 40 still
    // in avail_in means 60 consumed. The input_ends flag goes unused, and a cut-short stream shows
    // as a step with no progress.
    return DecodeStep{in_size - stream_.avail_in, out_size - stream_.avail_out, code == BZ_STREAM_END};
  }

 private:
  void end() {
    if (live_) BZ2_bzDecompressEnd(&stream_);
    live_ = false;
  }

  bz_stream stream_{};
  bool live_ = false;
};

}  // namespace

std::expected<std::unique_ptr<EntryDecoder>, std::string> make_bzip2_decoder() {
  return std::make_unique<Bzip2Decoder>();
}

}  // namespace launcher::archive
