// Streaming decompressors for ZIP entry data. One decoder serves every entry of its method in
// turn (reset between entries), so an archive of many small files does not pay for a new
// decompressor state per file. Each decoder turns its library's failures into text in one helper
// of its own. Not thread-safe: one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace launcher::archive {

// What one decode step did.
struct DecodeStep {
  std::size_t consumed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes written
  bool finished = false;     // the compressed stream has ended; later input is ignored
};

class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;

  // Prepares for the first byte of a new entry's data.
  virtual std::expected<void, std::string> reset() = 0;

  // Decodes from `input` into `output`. `input_ends` says that no input follows `input`. Fails
  // with the library's message when the data is corrupt. A step that neither consumes nor
  // produces while `input_ends` holds means the stream was cut short.
  virtual std::expected<DecodeStep, std::string> step(std::span<const std::uint8_t> input, bool input_ends,
                                                      std::span<std::uint8_t> output) = 0;
};

// Raw deflate (RFC 1951) through zlib.
std::expected<std::unique_ptr<EntryDecoder>, std::string> make_deflate_decoder();
// bzip2 through libbzip2.
std::expected<std::unique_ptr<EntryDecoder>, std::string> make_bzip2_decoder();
// zstd frames through libzstd; consecutive frames are one entry's data.
std::expected<std::unique_ptr<EntryDecoder>, std::string> make_zstd_decoder();

}  // namespace launcher::archive
