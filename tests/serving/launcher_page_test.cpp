// The launcher's own page as the web view receives it: the compiled policy, the compiled table.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "context/app/generated_context.h"
#include "context/assets/embedded_assets.h"
#include "framework/serving/page_serving.h"

namespace {

namespace fs = std::filesystem;
using framework::serving::AppRequest;
using framework::serving::ServingContext;

// Builds a CSP hash source for the content: its SHA-256 digest in base64, quoted as 'sha256-...'.
std::string hash_expression(const std::string& content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  // A 32-byte digest encodes to 44 base64 characters plus the terminating zero EVP_EncodeBlock
  // writes, so 64 bytes is enough.
  char text[64];
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), digest, sizeof digest);
  // EVP_EncodeBlock's return value excludes that terminating zero, so it serves directly as the
  // length.
  return "'sha256-" + std::string(text, static_cast<std::size_t>(length)) + "'";
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  // Splits on any whitespace, so the blanks around each ';' piece disappear and only names and
  // sources remain.
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST(LauncherPage, IsServedUnderTheCompiledPolicyWithTheScriptHashes) {
  auto assets = context::make_embedded_assets();
  const std::string compiled = context::content_security_policy();
  ServingContext serving{"torvi://localhost", compiled, assets.get()};
  auto response = framework::serving::serve_app_request(AppRequest{"GET", "torvi://localhost/"}, serving);
  ASSERT_EQ(response.status, 200);

  std::string header;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") header = value;
  }
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header.find("'nonce-"), std::string::npos);

  // Directive by directive, each exactly once.
  std::map<std::string, std::vector<std::string>> served;
  std::istringstream pieces(header);
  for (std::string piece; std::getline(pieces, piece, ';');) {
    auto parts = words(piece);
    ASSERT_FALSE(parts.empty());
    // A directive named twice in the served header fails here; the compiled policy read below is
    // not checked this way.
    EXPECT_EQ(served.count(parts[0]), 0u) << parts[0];
    served[parts[0]] = std::vector<std::string>(parts.begin() + 1, parts.end());
  }
  std::map<std::string, std::vector<std::string>> expected;
  std::istringstream compiled_pieces(compiled);
  for (std::string piece; std::getline(compiled_pieces, piece, ';');) {
    auto parts = words(piece);
    expected[parts[0]] = std::vector<std::string>(parts.begin() + 1, parts.end());
  }
  // script-src gains the scripts' hashes (ordered by key: the chunk before the main bundle),
  // then the hash of the page's one empty script element.
  std::vector<std::string> scripts;
  // Directory iteration order is unspecified, hence the sort by full path that follows, which
  // fixes the order the hashes are expected in.
  for (const auto& entry : fs::recursive_directory_iterator(TORVI_FRONTEND_DIST)) {
    if (entry.path().extension() == ".js") scripts.push_back(entry.path().string());
  }
  std::sort(scripts.begin(), scripts.end());
  for (const auto& path : scripts) {
    std::ifstream in(path, std::ios::binary);
    expected["script-src"].push_back(hash_expression(std::string(std::istreambuf_iterator<char>(in), {})));
  }
  expected["script-src"].push_back("'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // The served header must hold exactly six directives, each with the compiled sources, and only
  // script-src extended.
  EXPECT_EQ(served.size(), 6u);
  EXPECT_EQ(served, expected);
}

}  // namespace
