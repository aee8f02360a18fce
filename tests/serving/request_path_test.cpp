// Lossy UTF-8 reading and the asset-key rule.
#include "framework/serving/request_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace framework::serving;

// Every expected output is assembled from this replacement sequence, which is what the lossy
// reader emits for each invalid part.
const std::string k_fffd = "\xEF\xBF\xBD";

TEST(RequestPath, InvalidUtf8BecomesReplacementCharacters) {
  // The Unicode standard's worked example of U+FFFD substitution (maximal subparts), plus the
  // sequences it singles out: surrogates, overlongs, values past U+10FFFF and cut sequences.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + k_fffd + k_fffd + k_fffd + "b" + k_fffd + "c" + k_fffd + k_fffd + "d"},
      {"\xED\xA0\x80", k_fffd + k_fffd + k_fffd},
      {"\xC0\xAF", k_fffd + k_fffd},
      {"\xE0\x80\xAF", k_fffd + k_fffd + k_fffd},
      {"\xF4\x90\x80\x80", k_fffd + k_fffd + k_fffd + k_fffd},
      {"\xF5", k_fffd},
      {"ab\xE2\x82", "ab" + k_fffd},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9"},
      {"", ""},
  };
  // The cases whose expected output equals their input check that valid text passes through
  // unchanged; the last case checks that empty input gives empty output.
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(std::string_view(in)), out);
}

TEST(RequestPath, FirstCodePointIsDropped) {
  EXPECT_EQ(drop_first_code_point("/index.html"), "index.html");
  // The whole first code point is removed, two and four bytes in these cases, not just its lead
  // byte; empty input stays empty.
  EXPECT_EQ(drop_first_code_point("\xC3\xA9x"), "x");
  EXPECT_EQ(drop_first_code_point("\xF0\x9F\x98\x80y"), "y");
  EXPECT_EQ(drop_first_code_point(""), "");
}

TEST(RequestPath, AssetKeyRule) {
  // The rule always adds a leading '/', collapses repeated separators, turns backslashes into '/',
  // drops '.' segments and a trailing '/', and keeps '..' as written instead of resolving it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "/index.html"},
      {"assets//x.css", "/assets/x.css"},
      {"assets\\x.css", "/assets/x.css"},
      {"./assets/./x.css", "/assets/x.css"},
      {"assets/../index.html", "/assets/../index.html"},
      {"", "/"},
      {"/", "/"},
      {"./.", "/"},
      {"a/", "/a"},
      {"..", "/.."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(asset_key_for(in), out) << in;
}

}  // namespace

namespace {

using framework::serving::utf8_lossy;

// Python's "replace" error handler follows the same substitution practice; it is the oracle for
// random byte strings weighted towards the bytes that start, continue or break sequences.
TEST(RequestPath, LossyReadingAgreesWithPythonOnRandomBytes) {
  static constexpr unsigned char k_interesting[] = {'a',  '/',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                                    0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0,
                                                    0xf1, 0xf3, 0xf4, 0xf5, 0xfe, 0xff};
  // The fixed seed makes the 400 inputs, each 0 to 11 bytes long, identical on every run, so a
  // failing input can be reproduced.
  std::mt19937 random(23);
  std::vector<std::string> inputs;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) s += static_cast<char>(k_interesting[random() % std::size(k_interesting)]);
    inputs.push_back(s);
  }

  // Hex carries bytes to and from Python so that newlines and invalid bytes cannot break the
  // line-per-input exchange; the buffer holds two digits plus the terminator.
  auto hex = [](std::string_view s) {
    std::string out;
    char buffer[3];
    for (unsigned char c : s) {
      std::snprintf(buffer, sizeof buffer, "%02x", c);
      out += buffer;
    }
    return out;
  };
  char path[] = "/tmp/torvi-utf8-XXXXXX";
  // `mkstemp` fills in the X's in place, so `path` names the created file for the script and for
  // the later removal.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    FILE* file = fdopen(fd, "w");
    for (const std::string& s : inputs) std::fprintf(file, "%s\n", hex(s).c_str());
    std::fclose(file);
  }
  // For each hex line, the script decodes with the "replace" handler, re-encodes as UTF-8 and
  // prints hex, giving one output line per input in the same order.
  const std::string command =
      "python3 -c \"import sys\nfor line in open(sys.argv[1]):\n"
      "    print(bytes.fromhex(line.strip()).decode('utf-8', 'replace').encode('utf-8').hex())\" " +
      std::string(path);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  // At most 11 input bytes, each producing at most 3 output bytes, gives 66 hex digits per line,
  // well within 512.
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    expected.push_back(text);
  }
  const int status = pclose(pipe);
  // The file is removed before the status assertions, so it is deleted even when they fail; a
  // nonzero status means the script did not run to completion.
  std::remove(path);
  ASSERT_EQ(status, 0);
  // Checking the count first keeps the loop below from indexing past `expected`.
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(hex(utf8_lossy(std::string_view(inputs[i]))), expected[i]) << "input " << hex(inputs[i]);
  }
}

}  // namespace
