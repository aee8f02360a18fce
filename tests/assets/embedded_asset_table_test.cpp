// The table's four operations over a small table built in the test, including streams that are
// cut short or damaged.
#include "framework/assets/embedded_asset_table.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/asset-generator/brotli_compress.h"
#include "tools/asset-generator/perfect_hash_builder.h"

namespace {

using framework::assets::AssetRecord;
using framework::assets::CspHashKind;
using framework::assets::CspHashRecord;
using framework::assets::Displacement;
using framework::assets::EmbeddedAssetTable;
using framework::assets::PageHashEntry;
using framework::assets::PerfectHashMap;
using Bytes = std::vector<std::uint8_t>;

// Copies each character as one byte with no terminator added, so an empty view gives an empty
// vector.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Text that compresses well but is long enough to need many passes through the staging buffers.
Bytes script_like(std::size_t size) {
  // Few short tokens repeated at random give text that brotli shrinks a lot, so a small stored
  // stream still has to expand into many output passes when decoded.
  static constexpr std::string_view k_words[] = {"const ", "function ", "return ", "await ", "value", "=>", "{", "}",
                                                 ";\n",    "(",         ")",       ", ",     "index", "42"};
  // A fixed seed makes the text the same in every run, so the sizes of the compressed streams do
  // not change between runs.
  std::mt19937 random(5);
  std::string text;
  while (text.size() < size) text += k_words[random() % std::size(k_words)];
  // The last word appended may run past `size`, so trimming gives exactly `size` bytes.
  text.resize(size);
  return bytes_of(text);
}

// Pseudo-random bytes from a fixed seed that brotli cannot shrink; the first test checks that the
// stored stream for them is longer than the plain 20,000 bytes.
Bytes noise(std::size_t size) {
  std::mt19937 random(9);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// The library's own view of the stream: all input at once, output taken from the decoder's
// internal buffer, so neither staging buffers nor a size guess are involved.
std::optional<Bytes> oracle_decode(const Bytes& stream) {
  // Giving zero output space and a null output pointer makes the decoder keep its output
  // internally, and BrotliDecoderTakeOutput then hands it over after each call.
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  Bytes out;
  std::optional<Bytes> result;
  // All input is supplied at once, so the only reason to call again is NEEDS_MORE_OUTPUT; an
  // error, success, or NEEDS_MORE_INPUT ends the loop.
  for (;;) {
    std::size_t available_out = 0;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t size = 0;
    // Output is taken after every call, including the last one, so bytes produced together with
    // the final result are kept.
    const std::uint8_t* taken = BrotliDecoderTakeOutput(state, &size);
    out.insert(out.end(), taken, taken + size);
    // One whole stream and nothing after it: a stream that ends early is damaged too.
    if (r == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) result = std::move(out);
    // NEEDS_MORE_INPUT here means the whole input was used up before the stream ended, so the loop
    // stops and `result` stays empty, just as it does on an error.
    if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
  }
  BrotliDecoderDestroyInstance(state);
  return result;
}

// Keys, streams and hash records kept alive for the views the table holds.
class HandTable {
 public:
  // One file as the test defines it; the constructor compresses `plain` into the stream held at
  // the same index of `streams_`.
  struct File {
    std::string key;
    Bytes plain;
  };

  // Not copyable or movable: the entry list views the keys and streams held here.
  HandTable(const HandTable&) = delete;
  HandTable& operator=(const HandTable&) = delete;

  // Compresses every file and lays the keys out with the generator's perfect-hash builder.
  // `entries_` follows `layout->slots`, so entry i holds the file the builder placed on slot i.
  // Each entry views a key in `files_` and a stream in `streams_`, so those two vectors must not
  // be resized after this point.
  explicit HandTable(std::vector<File> files) : files_(std::move(files)) {
    std::vector<std::string_view> keys;
    for (const File& file : files_) {
      auto stream = asset_generator::brotli_compress(file.plain);
      EXPECT_TRUE(stream.has_value());
      // A failed compression is already reported by the EXPECT above; storing an empty stream
      // keeps `streams_` aligned index by index with `files_`.
      streams_.push_back(stream.value_or(Bytes{}));
      keys.push_back(file.key);
    }
    auto layout = asset_generator::build_perfect_hash(keys);
    EXPECT_TRUE(layout.has_value());
    asset_key_ = layout->key;
    displacements_ = layout->displacements;
    for (std::size_t index : layout->slots) entries_.push_back({files_[index].key, streams_[index]});

    // The page-hash map holds one key, k_page, and its single record views `page_hashes_`.
    auto page_layout = asset_generator::build_perfect_hash({k_page});
    page_key_ = page_layout->key;
    page_displacements_ = page_layout->displacements;
    pages_.push_back({k_page, page_hashes_});
  }

  // Builds a new table on each call from views of this object's members, so a table made after
  // set_stream sees the new stream. A table must not outlive the HandTable that made it.
  EmbeddedAssetTable table() const {
    return EmbeddedAssetTable(PerfectHashMap<AssetRecord>{asset_key_, displacements_, entries_}, globals_,
                              PerfectHashMap<PageHashEntry>{page_key_, page_displacements_, pages_});
  }

  // Replaces the stored stream of `key` (the view in the entry list follows).
  void set_stream(std::string_view key, Bytes stream) {
    // A key not present in `files_` leaves everything unchanged.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].key != key) continue;
      // Moving in the new vector gives the element a different buffer, so any span taken earlier
      // from this element now points at the wrong data.
      streams_[i] = std::move(stream);
      for (AssetRecord& entry : entries_) {
        // This re-points the entry at the new buffer; without it the table would read the old,
        // moved-from storage.
        if (entry.key == key) entry.data = streams_[i];
      }
    }
  }

  // A linear search over the files that throws for an unknown key instead of handing back an empty
  // stream, which would look like a real stored stream.
  const Bytes& stream(std::string_view key) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].key == key) return streams_[i];
    }
    throw std::out_of_range("no such key");
  }

  const std::vector<File>& files() const { return files_; }
  const std::vector<AssetRecord>& entries() const { return entries_; }
  const std::vector<CspHashRecord>& globals() const { return globals_; }
  const std::vector<CspHashRecord>& page_hashes() const { return page_hashes_; }

  // The only key that has page records of its own. It is also a file key, so "/index.html" both
  // decodes to content and gets extra policy hashes.
  static constexpr std::string_view k_page = "/index.html";

 private:
  std::vector<File> files_;
  std::vector<Bytes> streams_;
  std::uint64_t asset_key_ = 0;
  std::vector<Displacement> displacements_;
  std::vector<AssetRecord> entries_;
  // The two records that asset_csp_hashes puts first for every key, whether or not that key has
  // page records.
  std::vector<CspHashRecord> globals_ = {
      {CspHashKind::Script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"},
      {CspHashKind::Script, "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='"}};
  // The records that only k_page adds after the globals; the second one is a Style record, and the
  // policy test checks its kind.
  std::vector<CspHashRecord> page_hashes_ = {
      {CspHashKind::Script, "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {CspHashKind::Style, "'sha256-CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC='"}};
  std::uint64_t page_key_ = 0;
  std::vector<Displacement> page_displacements_;
  std::vector<PageHashEntry> pages_;
};

// Covers a short page, a long compressible script, incompressible noise, an empty file and a small
// image, so both short and multi-pass decoding are exercised.
HandTable sample_table() {
  return HandTable({
      {"/index.html", bytes_of("<!doctype html><script type=\"module\" src=\"/assets/app.js\"></script>")},
      {"/assets/app.js", script_like(150'000)},
      {"/assets/photo.png", noise(20'000)},  // stored longer than plain
      {"/assets/empty.txt", {}},
      {"/vite.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
  });
}

// Decodes every key through the table and compares the result with the plain bytes.
TEST(EmbeddedAssetTable, EveryKeyYieldsItsPlainContent) {
  const HandTable hand = sample_table();
  const EmbeddedAssetTable table = hand.table();
  for (const HandTable::File& file : hand.files()) {
    const auto plain = table.get_asset(file.key);
    ASSERT_TRUE(plain.has_value()) << file.key;
    EXPECT_EQ(*plain, file.plain) << file.key;
  }
  // These checks confirm that the photo's stream really grew during compression and that the
  // app.js stream is longer than 4096 bytes.
  EXPECT_GT(hand.stream("/assets/photo.png").size(), 20'000u);
  EXPECT_GT(hand.stream("/assets/app.js").size(), 4096u);
}

TEST(EmbeddedAssetTable, KeysAreComparedAsExactBytes) {
  const HandTable hand = sample_table();
  const EmbeddedAssetTable table = hand.table();
  for (std::string_view absent : {"index.html", "/INDEX.HTML", "/index.html/", "/", "", "/index.htm"}) {
    EXPECT_FALSE(table.get_asset(absent).has_value()) << absent;
  }
  // A 12-byte key that ends in a NUL byte; a lookup that stopped at the first terminator would
  // match "/index.html".
  EXPECT_FALSE(table.get_asset(std::string_view("/index.html\0", 12)).has_value());
}

TEST(EmbeddedAssetTable, StreamCutShortGivesNoValue) {
  HandTable hand = sample_table();
  for (std::string_view key : {"/index.html", "/assets/app.js", "/assets/photo.png", "/assets/empty.txt"}) {
    const Bytes whole = hand.stream(key);
    // Every cut for short streams; for long ones every cut near the ends and a stride between.
    for (std::size_t length = 0; length < whole.size();
         length += (length < 64 || whole.size() - length < 64) ? 1 : 997) {
      // Length 0 stores an empty stream, which must also be refused, even for the empty file whose
      // complete stream is not empty.
      hand.set_stream(key, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
      // The table is rebuilt from `hand` after every cut, so each lookup reads the cut stream.
      EXPECT_FALSE(hand.table().get_asset(key).has_value()) << key << " cut to " << length << " of " << whole.size();
    }
    // Puts the intact stream back so the keys tested later in this loop see the other files
    // unharmed.
    hand.set_stream(key, whole);
  }
}

TEST(EmbeddedAssetTable, BytesAfterTheStreamsEndGiveNoValue) {
  HandTable hand = sample_table();
  for (std::string_view key : {"/index.html", "/assets/app.js", "/assets/empty.txt"}) {
    Bytes longer = hand.stream(key);
    // Two extra bytes after a complete stream; the table must treat leftover input as damage
    // rather than return the content decoded before it.
    longer.push_back(0x00);
    longer.push_back(0x42);
    hand.set_stream(key, longer);
    EXPECT_FALSE(hand.table().get_asset(key).has_value()) << key;
  }
}

TEST(EmbeddedAssetTable, DamagedStreamGivesNoValueWheneverTheDecoderRefusesIt) {
  // Brotli has no checksum, so some damage still decodes; what must never happen is a value for
  // a stream the decoder refuses, in particular one refused after thousands of bytes came out.
  HandTable hand = sample_table();
  // A fixed seed makes the damaged positions and the flipped bits the same in every run.
  std::mt19937 random(17);
  for (std::string_view key : {"/index.html", "/assets/app.js", "/assets/photo.png"}) {
    const Bytes whole = hand.stream(key);
    int refused = 0;
    for (int trial = 0; trial < 150; ++trial) {
      Bytes damaged = whole;
      // Half the damage lands in the last bytes, after most of the content has been produced.
      const std::size_t at = trial % 2 == 0 ? random() % damaged.size()
                                            : damaged.size() - 1 - random() % std::min<std::size_t>(16, damaged.size());
      // Flips exactly one bit of the chosen byte.
      damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      const std::optional<Bytes> expected = oracle_decode(damaged);
      hand.set_stream(key, damaged);
      const auto actual = hand.table().get_asset(key);
      refused += !expected.has_value();
      // The table must refuse exactly the streams the oracle refuses; where both decode, the bytes
      // must be the same.
      ASSERT_EQ(actual.has_value(), expected.has_value()) << key << " byte " << at;
      if (actual) {
        EXPECT_EQ(*actual, *expected);
      }
    }
    // Makes sure that at least one of the 150 flips per key was refused, so the refusal path was
    // really exercised.
    EXPECT_GT(refused, 0) << key << ": no damage was refused, so the failure path went untested";
    hand.set_stream(key, whole);
  }
}

TEST(EmbeddedAssetTable, IterationYieldsTheStoredStreamsInEntryOrder) {
  const HandTable hand = sample_table();
  const EmbeddedAssetTable table = hand.table();
  const auto pairs = table.iter_assets();
  ASSERT_EQ(pairs.size(), hand.entries().size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first, hand.entries()[i].key);
    // Views of the stored data, not copies and not decoded.
    EXPECT_EQ(pairs[i].second.data(), hand.entries()[i].data.data());
    EXPECT_EQ(pairs[i].second.size(), hand.stream(pairs[i].first).size());
  }
}

TEST(EmbeddedAssetTable, PolicyHashesAreTheGlobalsThenThePagesOwn) {
  const HandTable hand = sample_table();
  const EmbeddedAssetTable table = hand.table();

  // "/index.html" yields the two globals and then its own two records, in that order.
  const auto page = table.asset_csp_hashes("/index.html");
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[0].text, hand.globals()[0].text);
  EXPECT_EQ(page[1].text, hand.globals()[1].text);
  EXPECT_EQ(page[2].text, hand.page_hashes()[0].text);
  EXPECT_EQ(page[3].kind, CspHashKind::Style);
  // Equal pointers show that the record's text views `globals_` rather than holding a copy.
  EXPECT_EQ(page[0].text.data(), hand.globals()[0].text.data()) << "records must be views";

  // Keys with no page entry, including ones close to k_page and the empty key, get only the two
  // globals.
  for (std::string_view other : {"/assets/app.js", "/vite.svg", "/nothing", "index.html", ""}) {
    const auto records = table.asset_csp_hashes(other);
    ASSERT_EQ(records.size(), 2u) << other;
    EXPECT_EQ(records[0].text, hand.globals()[0].text);
    EXPECT_EQ(records[1].text, hand.globals()[1].text);
  }
}

TEST(EmbeddedAssetTable, ConcurrentCallsEachGetTheWholeFile) {
  const HandTable hand = sample_table();
  const EmbeddedAssetTable table = hand.table();
  // Index 1 is "/assets/app.js" in sample_table's order, the long stream that needs many output
  // passes.
  const Bytes& expected = hand.files()[1].plain;
  std::vector<std::thread> threads;
  std::vector<int> matches(8, 0);
  for (std::size_t t = 0; t < matches.size(); ++t) {
    threads.emplace_back([&, t] {
      // Comparing an optional with a vector counts a match only when a value is present and equal;
      // each thread writes only its own element of `matches`.
      for (int i = 0; i < 5; ++i) matches[t] += table.get_asset("/assets/app.js") == expected;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int m : matches) EXPECT_EQ(m, 5);
}

}  // namespace
