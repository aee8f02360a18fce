#include "src/archive/zip_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/archive/test_support.h"

namespace {

using archive_test::shell_output;
using launcher::archive::decode_entry_name;
using launcher::archive::enclosed_path;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string hex(const std::string& bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += k_digits[c >> 4];
    out += k_digits[c & 15];
  }
  return out;
}

// Python's codecs decide what the bytes mean; they are written independently of this code.
std::string python_decode(const std::string& raw, const std::string& codec) {
  return shell_output("python3 -c \"import sys; sys.stdout.buffer.write(bytes.fromhex('" + hex(raw) +
                      "').decode('" + codec + "', 'replace').encode('utf-8'))\"");
}

TEST(DecodeEntryName, Cp437NamesMatchPythonsCodecForEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(decode_entry_name(bytes_of(all), false), python_decode(all, "cp437"));
}

TEST(DecodeEntryName, Utf8NamesReplaceEachMalformedPartLikePython) {
  const std::vector<std::string> cases = {
      "plain.txt",
      "caf\xc3\xa9/\xf0\x9f\x98\x80.txt",  // well-formed two- and four-byte sequences
      "a\xff" "b",                         // a byte that never begins a sequence
      "a\xe2\x82",                         // a sequence cut off at the end
      "a\xe2\x82x",                        // a sequence cut off by an ASCII byte
      "\xed\xa0\x80",                      // an encoded surrogate
      "\xf0\x80\x80\x80",                  // an overlong form
      "\xc0\xaf",                          // an overlong slash must not become a separator
      "\xf4\x90\x80\x80",                  // beyond U+10FFFF
      "\xe0\x9f\x80z\xc3",
  };
  for (const std::string& raw : cases) {
    SCOPED_TRACE(hex(raw));
    EXPECT_EQ(decode_entry_name(bytes_of(raw), true), python_decode(raw, "utf-8"));
  }
}

TEST(DecodeEntryName, TheFlagChoosesTheEncoding) {
  // The UTF-8 bytes of "é" read as code page 437 are "├⌐".
  EXPECT_EQ(decode_entry_name(bytes_of("\xc3\xa9"), true), "\xc3\xa9");
  EXPECT_EQ(decode_entry_name(bytes_of("\xc3\xa9"), false), "\xe2\x94\x9c\xe2\x8c\x90");
}

struct PathCase {
  std::string name;
  std::optional<std::string> expected;
};

TEST(EnclosedPath, KeepsEntriesInsideTheDestination) {
  const std::vector<PathCase> cases = {
      {"a.txt", "a.txt"},
      {"a/b/c.txt", "a/b/c.txt"},
      {"dir/", "dir"},
      {"a/../x.txt", "x.txt"},
      {"./a//b/./c.txt", "a/b/c.txt"},
      {"a/b/../../c.txt", "c.txt"},
      {"dir\\file.txt", "dir/file.txt"},
      {"dir\\", "dir"},
      // Mixed separators count as Windows counts them; joined with "/" only, the path cannot
      // climb, since every ".." is resolved here.
      {"a\\b/../../x.txt", "x.txt"},
      {"1:/x.txt", "1:/x.txt"},  // only a letter makes a drive
      {"../x.txt", std::nullopt},
      {"..", std::nullopt},
      {"./../x.txt", std::nullopt},
      {"a/../../x.txt", std::nullopt},
      {"a\\..\\..\\x.txt", std::nullopt},
      {"a/b\\..\\..\\..\\x.txt", std::nullopt},
      {"/x.txt", std::nullopt},
      {"\\x.txt", std::nullopt},
      {"\\\\server\\share\\x.txt", std::nullopt},
      {"C:/x.txt", std::nullopt},
      {"c:x.txt", std::nullopt},
      {std::string("a\0b.txt", 7), std::nullopt},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enclosed_path(c.name), c.expected);
  }
}

}  // namespace
