// The table compiled into the program, checked against the folder it was made from: every file
// comes back byte for byte, the stored streams decode with the brotli tool, and the policy
// records are the hashes of what the table returns.
#include "context/assets/embedded_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder comes from the TORVI_FRONTEND_DIST build definition, so the test reads the same
// folder the build points it at.
const fs::path k_dist = TORVI_FRONTEND_DIST;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Asset key -> content of every file in the folder, written out independently of the generator.
std::map<std::string, Bytes> dist_files() {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(k_dist)) {
    if (!entry.is_regular_file()) continue;
    // Keys are formed like the generator's: a leading slash, then the relative path with forward
    // slashes. For example, assets/deep/c.css becomes /assets/deep/c.css.
    files["/" + entry.path().lexically_relative(k_dist).generic_string()] = read_file(entry.path());
  }
  return files;
}

std::string sha256_expression(const Bytes& content) {
  // The buffer is sized by EVP_MAX_MD_SIZE, which fits any digest. size receives the number of
  // bytes actually written, 32 for SHA-256.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest.data(), &size, EVP_sha256(), nullptr);
  // 32 digest bytes encode to 44 base64 characters plus the terminator EVP_EncodeBlock writes, so
  // 64 bytes is enough.
  std::array<unsigned char, 64> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

// What the brotli command-line tool makes of a stream.
std::optional<Bytes> brotli_tool_decode(std::span<const std::uint8_t> stream) {
  // One temporary folder per process is used, and it is removed after each call whether the tool
  // succeeds or not.
  const fs::path dir = fs::temp_directory_path() / ("torvi-assets-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "stream.br", out = dir / "plain";
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  const std::string command = "brotli -d -f -o '" + out.string() + "' '" + in.string() + "'";
  const int status = std::system(command.c_str());
  std::optional<Bytes> plain;
  // Any nonzero status, including the shell not finding the tool, leaves the result empty. The
  // caller then reports that the stream was refused.
  if (status == 0) plain = read_file(out);
  fs::remove_all(dir);
  return plain;
}

class CompiledAssetTable : public ::testing::Test {
 protected:
  // Both members are built fresh for each test: the table is created and the folder is read before
  // the test body runs.
  std::unique_ptr<framework::assets::Assets> table_ = context::make_embedded_assets();
  std::map<std::string, Bytes> files_ = dist_files();
};

TEST_F(CompiledAssetTable, EveryFileComesBackExactly) {
  ASSERT_FALSE(files_.empty());
  ASSERT_TRUE(files_.contains("/index.html"));
  for (const auto& [key, content] : files_) {
    const auto plain = table_->get_asset(key);
    ASSERT_TRUE(plain.has_value()) << key;
    EXPECT_EQ(*plain, content) << key;
    if (key.ends_with(".png")) {
      // The PNG signature contains \r\n and 0x1a, bytes that text-mode handling would change.
      // Checking it separately points straight at that cause.
      const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
      EXPECT_TRUE(std::equal(signature.begin(), signature.end(), plain->begin())) << key;
    }
  }
}

TEST_F(CompiledAssetTable, KeysNearThePageKeyAreAbsent) {
  // Lookups are exact. No slash is added, case is not folded and a trailing slash is not trimmed,
  // and neither the root nor the empty key maps to the page.
  for (std::string_view absent : {"index.html", "/INDEX.HTML", "/index.html/", "/", ""}) {
    EXPECT_FALSE(table_->get_asset(absent).has_value()) << '"' << absent << '"';
  }
}

TEST_F(CompiledAssetTable, IterationYieldsOneStoredStreamPerFile) {
  const auto pairs = table_->iter_assets();
  // The counts must match, and each key the table yields must name a file in the folder.
  ASSERT_EQ(pairs.size(), files_.size());
  for (const auto& [key, stream] : pairs) {
    ASSERT_TRUE(files_.contains(std::string(key))) << key;
    const Bytes& content = files_.at(std::string(key));
    // The stored stream must differ from the file's content, which shows the table holds
    // compressed data rather than the plain bytes.
    EXPECT_FALSE(std::equal(stream.begin(), stream.end(), content.begin(), content.end()))
        << key << ": stored bytes must be the compressed stream";
    const auto decoded = brotli_tool_decode(stream);
    ASSERT_TRUE(decoded.has_value()) << key << ": the brotli tool refused the stream";
    EXPECT_EQ(*decoded, content) << key;
  }
}

TEST_F(CompiledAssetTable, PolicyRecordsAreTheScriptHashes) {
  // One record per script file in key order; the page adds the hash of its script element's
  // empty body.
  std::vector<std::string> globals;
  // files_ is a std::map, so this loop visits script keys in sorted order. That is the order the
  // table's records must follow.
  for (const auto& [key, content] : files_) {
    if (!key.ends_with(".js")) continue;
    const auto plain = table_->get_asset(key);
    ASSERT_TRUE(plain.has_value());
    globals.push_back(sha256_expression(*plain));
  }
  ASSERT_FALSE(globals.empty());

  auto texts = [](const std::vector<framework::assets::CspHashRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) {
      EXPECT_EQ(record.kind, framework::assets::CspHashKind::Script);
      out.emplace_back(record.text);
    }
    return out;
  };
  std::vector<std::string> page = globals;
  // The page's extra record is the hash of zero bytes, and it comes after all the file hashes.
  page.push_back(sha256_expression({}));
  // The literal is the well-known base64 SHA-256 of empty input, so this line also checks
  // sha256_expression itself.
  EXPECT_EQ(page.back(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(texts(table_->asset_csp_hashes("/index.html")), page);

  for (const auto& [key, content] : files_) {
    if (key != "/index.html") {
      // Every key other than the page, including files that are not scripts, gets only the global
      // records.
      EXPECT_EQ(texts(table_->asset_csp_hashes(key)), globals) << key;
    }
  }
  // A key the table does not hold still gets the global records, not an empty list.
  EXPECT_EQ(texts(table_->asset_csp_hashes("/nothing")), globals);
}

}  // namespace
