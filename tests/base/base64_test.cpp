#include "framework/base/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Runs `command` with `input` on its standard input and gives its standard output.
std::string pipe_through(const std::string& command, const std::string& input, const std::string& scratch) {
  {
    std::FILE* file = std::fopen(scratch.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
  }
  std::FILE* pipe = ::popen((command + " < '" + scratch + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(framework::base64_encode(bytes_of(plain)), encoded) << plain;
    EXPECT_EQ(framework::base64_decode(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, RefusesEveryTextThatIsNotTheCanonicalForm) {
  const std::vector<std::string> refused = {
      "QQ==\r\n\r\n",  // line breaks after the padding
      "=AAA",          // padding first
      "QQ",            // padding left out
      "QQ=",           // length not a multiple of four
      "Q===",          // three padding characters
      "QQ==QQ==",      // padding inside
      "QR==",          // bits the padding leaves unused are set
      "QUJ=",          // the same with one padding character
      "QUJD\n",        // a trailing line break
      "QU JD",         // a blank inside
      "QUJD\t",        // a tab
      "-_-_",          // the URL-safe alphabet
      std::string("QU\0D", 4),
      "QUJD====",
      "\xc3\xa9\xc3\xa9",
  };
  for (const std::string& text : refused) EXPECT_EQ(framework::base64_decode(text), std::nullopt) << text;
}

TEST(Base64, AgreesWithCoreutilsBothWays) {
  ASSERT_EQ(std::system("command -v base64 >/dev/null"), 0) << "base64 (coreutils) is needed as the oracle";
  const std::string scratch = ::testing::TempDir() + "base64_oracle_input";
  std::mt19937 random(7);
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 255u, 256u, 1000u, 4097u}) {
    std::string plain(length, '\0');
    for (char& c : plain) c = static_cast<char>(random());
    const std::string ours = framework::base64_encode(bytes_of(plain));
    EXPECT_EQ(ours, pipe_through("base64 -w0", plain, scratch)) << length;
    const auto decoded = framework::base64_decode(ours);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytes_of(pipe_through("base64 -d", ours, scratch))) << length;
  }
}

}  // namespace
