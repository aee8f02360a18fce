/*
 * Checks the streaming entry decoders for deflate, bzip2 and zstd by feeding compressed data in
 * pieces of many sizes and comparing the output with the original. decode_in_pieces drives the
 * protocol: reset once, then step repeatedly. Each step reports bytes consumed, bytes produced and
 * whether the stream finished, and the caller advances by what was consumed. One decoder per
 * method is reused across runs, so reset must clear all state left by the previous stream.
 */
#include "src/archive/entry_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/archive/test_support.h"
#include "tests/archive/zip_builder.h"

namespace {

using namespace archive_test;
using launcher::archive::EntryDecoder;

// Feeds `data` in pieces of `in_piece` bytes into outputs of `out_piece` bytes, as extraction
// does with its larger buffers. "stalled" when a step makes no progress before the end.
std::expected<std::string, std::string> decode_in_pieces(EntryDecoder& decoder, const std::string& data,
                                                         std::size_t in_piece, std::size_t out_piece) {
  // Resetting first lets a reused decoder start a fresh stream on every call.
  if (auto ready = decoder.reset(); !ready) return std::unexpected(ready.error());
  std::string out;
  std::vector<std::uint8_t> buffer(out_piece);
  std::size_t at = 0;
  for (;;) {
    // Offers at most in_piece bytes from at. The last piece may be short, or empty once everything
    // is consumed.
    const std::size_t n = std::min(in_piece, data.size() - at);
    const auto input = std::span(reinterpret_cast<const std::uint8_t*>(data.data()) + at, n);
    // The flag marks input that reaches the end of the data, so the decoder can tell a truncated
    // stream from one still waiting for input.
    auto step = decoder.step(input, at + n == data.size(), buffer);
    if (!step) return std::unexpected(step.error());
    // Only consumed bytes are skipped; anything left unconsumed is offered again on the next step.
    at += step->consumed;
    out.append(reinterpret_cast<const char*>(buffer.data()), step->produced);
    if (step->finished) return out;
    // A cut stream ends here: once all its bytes are consumed with the end flag set, a step
    // neither consumes nor produces anything.
    if (step->consumed == 0 && step->produced == 0) return std::unexpected(std::string("stalled"));
  }
}

struct Method {
  std::string label;
  std::function<std::expected<std::unique_ptr<EntryDecoder>, std::string>()> make;
  std::function<std::string(const std::string&)> compress;
};

class EntryDecoderTest : public ::testing::Test {
 protected:
  std::string through_tool(const std::string& command, const std::string& plain) {
    write_file(scratch_ / "plain", plain);
    // The tool writes to stdout, which becomes the compressed string.
    return shell_output(command + " " + shell_quoted(scratch_ / "plain"));
  }

  std::vector<Method> methods() {
    return {
        {"deflate", launcher::archive::make_deflate_decoder, [](const std::string& p) { return raw_deflate(p); }},
        {"bzip2", launcher::archive::make_bzip2_decoder,
         [this](const std::string& p) { return through_tool("bzip2 -c", p); }},
        {"zstd", launcher::archive::make_zstd_decoder,
         [this](const std::string& p) { return through_tool("zstd -q -c", p); }},
    };
  }

  ScratchDir scratch_;
};

std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i * i % 9973) + (i % 7 ? " " : "\n");
  text.resize(size);
  return text;
}

TEST_F(EntryDecoderTest, ResumesCorrectlyWhateverThePieceSizes) {
  ASSERT_TRUE(has_tool("bzip2") && has_tool("zstd"));
  const std::string plain = sample(200 * 1024);
  struct Pieces {
    std::size_t in;
    std::size_t out;
  };
  for (const Method& method : methods()) {
    SCOPED_TRACE(method.label);
    auto decoder = method.make();
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    const std::string compressed = method.compress(plain);
    // Sizes run from single bytes, through odd sizes, to pieces larger than the whole stream, so
    // decoding resumes at many different points.
    for (const Pieces pieces : {Pieces{1, 1}, Pieces{3, 7}, Pieces{65536, 1}, Pieces{1, 65536}, Pieces{1 << 20, 1 << 20}}) {
      SCOPED_TRACE(std::to_string(pieces.in) + "/" + std::to_string(pieces.out));
      auto decoded = decode_in_pieces(**decoder, compressed, pieces.in, pieces.out);
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(same_bytes(*decoded, plain), "");
    }
  }
}

TEST_F(EntryDecoderTest, ACutStreamStallsAndResetStartsTheNextEntryClean) {
  ASSERT_TRUE(has_tool("bzip2") && has_tool("zstd"));
  const std::string first = sample(50000);
  const std::string second = sample(30000) + "different tail";
  for (const Method& method : methods()) {
    SCOPED_TRACE(method.label);
    auto decoder = method.make();
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    // Keeping only the first 200 bytes ends the stream before it can finish.
    const std::string cut = method.compress(first).substr(0, 200);
    auto stalled = decode_in_pieces(**decoder, cut, 64, 4096);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error(), "stalled");
    // Nothing of the abandoned entry may leak into the next one.
    auto next = decode_in_pieces(**decoder, method.compress(second), 4096, 4096);
    ASSERT_TRUE(next.has_value()) << next.error();
    EXPECT_EQ(same_bytes(*next, second), "");
  }
}

}  // namespace
