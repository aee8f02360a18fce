/*
 * Streams a gzip'd tar archive through zlib and walks its 512-byte records to find one regular
 * file by its leading bytes. GzipStream turns the caller's PieceReader into exact-length reads of
 * tar bytes and joins concatenated gzip members. The header helpers check a record's checksum,
 * decode its octal or base-256 numbers and pull a size out of a pax extended header.
 * copy_first_member_starting_with drives them in order: it reads a header, applies any pending pax
 * size, then either copies the matching file to the sink through copy_member or skips the member's
 * padded body. Only one header, a 64 KiB input piece and small buffers are held at a time.
 */
#include "framework/plugins/updater/tar_gz.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace framework::plugins::updater {
namespace {

// Tar's record size: a header is one block, and each member's body is padded to a whole number of
// blocks.
constexpr std::size_t k_block = 512;
// 64 KiB: the size of each compressed piece asked from the reader and of each copy buffer.
constexpr std::size_t k_piece = 1 << 16;
// A pax header is a few records; anything larger is no header of ours to read.
constexpr std::uint64_t k_max_pax_header = 1 << 20;

// Prefixes every archive failure with the text the header promises, e.g. damaged("x") gives
// "damaged update archive: x".
std::unexpected<std::string> damaged(std::string_view why) {
  return std::unexpected("damaged update archive: " + std::string(why));
}

// The gzip layer: the archive's compressed bytes in, tar bytes out.
class GzipStream {
 public:
  // The reader is held by reference, so it must outlive the stream. A failed init is remembered in
  // ready_ and reported by the first read_exact rather than here.
  explicit GzipStream(const PieceReader& read) : read_(read), input_(k_piece) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    // 16 + window bits: gzip framing only, no raw zlib streams.
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipStream() {
    if (ready_) inflateEnd(&stream_);
  }
  // Copying is deleted because both copies would hold and end the same zlib state.
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Fills `out` completely, or fails; `at_end` tells whether the stream ended cleanly before the
  // first byte.
  std::expected<void, std::string> read_exact(std::span<std::uint8_t> out, bool* at_end = nullptr) {
    if (!ready_) return damaged("the decompressor could not start");
    std::size_t filled = 0;
    while (filled < out.size()) {
      // Input is refilled only once zlib has used up the last piece. A read of 0 bytes marks the
      // input as over, and the reader is not called again.
      if (stream_.avail_in == 0 && !input_done_) {
        auto got = read_(input_);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) input_done_ = true;
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(*got);
      }
      // After Z_STREAM_END that member gives no more output. With input left, the stream is reset
      // to decode the next gzip member; with the input over, this is either a clean end (nothing
      // filled yet and the caller asked through at_end) or a cut-off record.
      if (member_ended_) {
        // Another gzip member follows the one that ended, or the input is over.
        if (stream_.avail_in == 0 && input_done_) {
          if (filled == 0 && at_end != nullptr) {
            *at_end = true;
            return {};
          }
          return damaged("the archive ends in the middle of a record");
        }
        // Input not read yet: go round to refill before deciding whether another member follows.
        if (stream_.avail_in == 0) continue;
        inflateReset(&stream_);
        member_ended_ = false;
      }
      stream_.next_out = out.data() + filled;
      stream_.avail_out = static_cast<uInt>(out.size() - filled);
      int result = inflate(&stream_, Z_NO_FLUSH);
      // avail_out counts what is left of the requested span, so this is the total filled across
      // all passes: 512 asked with 200 left gives 312.
      filled = out.size() - stream_.avail_out;
      if (result == Z_STREAM_END) {
        member_ended_ = true;
      } else if (result == Z_BUF_ERROR && stream_.avail_in == 0 && input_done_) {
        // Zlib could make no progress, has no input left and none will come, so the member stops
        // mid-stream.
        return damaged("the compressed data ends early");
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return damaged(stream_.msg != nullptr ? stream_.msg : "the compressed data is invalid");
      }
    }
    return {};
  }

  // Drops `count` bytes by reading them through a 4 KiB stack buffer; a short archive fails here
  // as it would in read_exact.
  std::expected<void, std::string> skip(std::uint64_t count) {
    std::array<std::uint8_t, 4096> sink;
    while (count > 0) {
      std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(count, sink.size()));
      if (auto read = read_exact(std::span(sink.data(), now)); !read) return read;
      count -= now;
    }
    return {};
  }

 private:
  const PieceReader& read_;
  std::vector<std::uint8_t> input_;
  z_stream stream_{};
  bool ready_ = false;
  bool input_done_ = false;
  bool member_ended_ = false;
};

using Header = std::array<std::uint8_t, k_block>;

// A numeric field: octal digits (blanks and NULs around them), or GNU's base-256 form for large
// values (the first byte's top bit set).
std::optional<std::uint64_t> numeric_field(const Header& header, std::size_t offset, std::size_t length) {
  const std::uint8_t* field = header.data() + offset;
  // Base-256 form: only the exact marker byte 0x80 is accepted, which rules out negative values
  // and value bits in the first byte; the rest is big-endian.
  if (field[0] & 0x80) {
    if (field[0] != 0x80) return std::nullopt;  // negative or too large
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < length; ++i) {
      // Stops before the shift would push bits past 64.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | field[i];
    }
    return value;
  }
  std::size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Octal example: the size field "00000001750 " reads as 1000. The shift test rejects a digit
  // that would overflow 64 bits.
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
    if (value >> 61) return std::nullopt;
    value = value * 8 + (field[i] - '0');
  }
  // Only blanks and NULs may follow the digits.
  for (; i < length; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  // A field holding only blanks and NULs has no value.
  if (digits == 0) return std::nullopt;
  return value;
}

// The sum over the header with the checksum field read as blanks; old writers summed signed bytes.
bool checksum_matches(const Header& header) {
  auto stored = numeric_field(header, 148, 8);
  if (!stored) return false;
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < k_block; ++i) {
    // The eight checksum bytes count as blanks, adding 8 × 32 = 256 to either sum whatever they
    // hold.
    std::uint8_t byte = (i >= 148 && i < 156) ? ' ' : header[i];
    unsigned_sum += byte;
    signed_sum += static_cast<std::int8_t>(byte);
  }
  // The two sums differ only when the header has bytes of 0x80 or above, and a match with either
  // one is accepted.
  return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

// The "size" record of a pax header ("<length> size=<digits>\n" among others), if any.
std::expected<std::optional<std::uint64_t>, std::string> pax_size(std::string_view records) {
  // Each record is "<length> <key>=<value>\n", and its length counts the whole record: "14
  // size=12345\n" is 14 bytes and gives 12345. A later size record replaces an earlier one.
  std::optional<std::uint64_t> size;
  while (!records.empty()) {
    auto blank = records.find(' ');
    if (blank == std::string_view::npos) return damaged("a pax record has no length");
    std::uint64_t length = 0;
    for (char c : records.substr(0, blank)) {
      // Stopping once the length exceeds the remaining text keeps the decimal value from
      // overflowing.
      if (c < '0' || c > '9' || length > records.size()) return damaged("a pax record has a bad length");
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The length must cover the blank and at least one more byte, fit in what is left, and end on
    // the newline.
    if (length <= blank + 1 || length > records.size() || records[length - 1] != '\n') {
      return damaged("a pax record has a bad length");
    }
    // Drops the length, its blank and the newline: in the example, substr(3, 10) is "size=12345".
    std::string_view record = records.substr(blank + 1, length - blank - 2);
    if (record.starts_with("size=")) {
      std::uint64_t value = 0;
      std::string_view digits = record.substr(5);
      // Nineteen decimal digits always fit in 64 bits.
      if (digits.empty() || digits.size() > 19) return damaged("a pax size is not a number");
      for (char c : digits) {
        if (c < '0' || c > '9') return damaged("a pax size is not a number");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      size = value;
    }
    records.remove_prefix(length);
  }
  return size;
}

// Rounds up to whole blocks: 1000 gives 1024, 512 stays 512 and 0 stays 0.
std::uint64_t padded(std::uint64_t size) { return (size + k_block - 1) / k_block * k_block; }

bool is_zero_block(const Header& header) {
  return std::all_of(header.begin(), header.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Writes the member's `size` bytes, of which `first` have been read already, then skips the
// padding.
std::expected<void, std::string> copy_member(GzipStream& gzip, std::span<const std::uint8_t> first, std::uint64_t size,
                                             const system::ByteSink& write) {
  if (auto written = write(first); !written) return written;
  std::vector<std::uint8_t> buffer(k_piece);
  // This subtraction cannot wrap, because only members at least as long as the magic are copied.
  std::uint64_t left = size - first.size();
  while (left > 0) {
    std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (auto read = gzip.read_exact(std::span(buffer.data(), now)); !read) return read;
    if (auto written = write(std::span(buffer.data(), now)); !written) return written;
    left -= now;
  }
  return {};
}

}  // namespace

// Each pass reads one header and consumes its whole padded body, so the next read lands on the
// next header.
std::expected<bool, std::string> copy_first_member_starting_with(const PieceReader& read, std::span<const std::uint8_t> magic,
                                                                 const system::ByteSink& write) {
  GzipStream gzip(read);
  // A pax header's size for the member after it (a plain pair: GCC 12 misjudges an optional here).
  bool pax_size_given = false;
  std::uint64_t pax_size_value = 0;
  while (true) {
    Header header;
    bool at_end = false;
    if (auto got = gzip.read_exact(header, &at_end); !got) return std::unexpected(got.error());
    // The data ended cleanly at a header boundary but had no zero block.
    if (at_end) return damaged("the archive has no end marker");
    if (is_zero_block(header)) return false;
    if (!checksum_matches(header)) return damaged("a header's checksum does not match");
    auto header_size = numeric_field(header, 124, 12);
    if (!header_size) return damaged("a header's size is not a number");
    // A pax size read just before overrides this header's size field. It is then cleared, so it
    // applies to one member only.
    std::uint64_t size = pax_size_given ? pax_size_value : *header_size;
    pax_size_given = false;
    char type = static_cast<char>(header[156]);

    // An extended header: its records are read whole (at most 1 MiB) and its padding is skipped.
    // Only its size record is kept, for the next header.
    if (type == 'x') {
      if (size > k_max_pax_header) return damaged("a pax header is too large");
      std::string records(static_cast<std::size_t>(size), '\0');
      auto bytes = std::span(reinterpret_cast<std::uint8_t*>(records.data()), records.size());
      if (auto got = gzip.read_exact(bytes); !got) return std::unexpected(got.error());
      if (auto skipped = gzip.skip(padded(size) - size); !skipped) return std::unexpected(skipped.error());
      auto pax = pax_size(records);
      if (!pax) return std::unexpected(pax.error());
      pax_size_given = pax->has_value();
      pax_size_value = pax->value_or(0);
      continue;
    }
    // '0', NUL and '7' are the regular-file types. A file shorter than the magic cannot match and
    // is skipped whole.
    bool regular = type == '0' || type == '\0' || type == '7';
    if (regular && size >= magic.size()) {
      std::vector<std::uint8_t> first(magic.size());
      if (auto got = gzip.read_exact(first); !got) return std::unexpected(got.error());
      if (std::equal(first.begin(), first.end(), magic.begin())) {
        if (auto copied = copy_member(gzip, first, size, write); !copied) return std::unexpected(copied.error());
        return true;
      }
      // No match: the magic's bytes are already consumed, so only the rest of the padded body is
      // skipped.
      if (auto skipped = gzip.skip(padded(size) - first.size()); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    // Folders, links, long names and every other kind carry nothing we install.
    if (auto skipped = gzip.skip(padded(size)); !skipped) return std::unexpected(skipped.error());
  }
}

}  // namespace framework::plugins::updater
