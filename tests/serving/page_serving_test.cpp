// Requests to the app origin answered from a small in-memory table, and once from the table
// compiled into the program.
#include "framework/serving/page_serving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "context/assets/embedded_assets.h"
#include "framework/base/log.h"

#include "tests/support/capturing_logger.h"

namespace {

using framework::assets::CspHashKind;
using framework::assets::CspHashRecord;
using framework::serving::AppRequest;
using framework::serving::AppResponse;
using framework::serving::serve_app_request;
using framework::serving::ServingContext;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Byte-for-byte conversions between text and the vectors used as asset contents and response
// bodies.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The serving code treats hash records as opaque text; these readable fakes let the tests see
// where each one lands in script-src.
constexpr std::string_view k_chunk_hash = "'sha256-CHUNKCHUNKCHUNKCHUNKCHUNKCHUNKCHUNKCHUNK123='";
constexpr std::string_view k_bundle_hash = "'sha256-BUNDLEBUNDLEBUNDLEBUNDLEBUNDLEBUNDLEBUN12='";
constexpr std::string_view k_empty_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

// Six directives and no hashes or nonces, so any such source found in a served header was added by
// the serving code.
const std::string k_policy =
    "default-src 'self'; connect-src 'self' https://maker.example https://*.maker.example wss://*.net.example; "
    "img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-eval'; "
    "frame-src https://*.video.example https://v.example";

// The test double of the asset interface: plain files, the two global script records and the
// shell's own record, like the launcher's table but small and readable.
class MemoryAssets : public framework::assets::Assets {
 public:
  // Asset key, with its leading '/', to contents; tests edit this map directly between requests.
  std::map<std::string, Bytes> files;
  // Records returned for every key, in this order.
  std::vector<CspHashRecord> globals = {{CspHashKind::Script, k_chunk_hash}, {CspHashKind::Script, k_bundle_hash}};
  // Extra records for a key, appended after the globals; only the shell has any.
  std::map<std::string, std::vector<CspHashRecord>> pages = {{"/index.html", {{CspHashKind::Script, k_empty_hash}}}};

  // An in-memory table has nothing to register.
  void setup_assets(framework::runtime::AppHandle&) override {}
  std::optional<Bytes> get_asset(std::string_view key) const override {
    const auto it = files.find(std::string(key));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  // Returns nothing; only the compiled table is iterated, in the last test.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter_assets() const override { return {}; }
  // Globals first, then the key's own records: this gives the chunk, bundle, empty-script order
  // the policy tests expect at the end of script-src.
  std::vector<CspHashRecord> asset_csp_hashes(std::string_view key) const override {
    std::vector<CspHashRecord> out = globals;
    if (const auto it = pages.find(std::string(key)); it != pages.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
  }
};

const std::string k_shell =
    "<!doctype html>\n<html lang=\"en\"><head><script type=\"module\" crossorigin "
    "src=\"/assets/index-abc12345.js\"></script></head><body><div id=\"root\"></div></body></html>\n";
// The literal holds zero bytes, so the length is given to keep all 16.
const std::string k_png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Besides the shell and its assets, /docs.html and /guide/index.html exist so the .html and
// /index.html fallbacks each have a target, and no nothing.* key exists so those requests reach
// the shell.
MemoryAssets launcher_like_table() {
  MemoryAssets assets;
  assets.files = {
      {"/index.html", bytes_of(k_shell)},
      {"/assets/index-abc12345.js", bytes_of("import('./ccip-Zx81pQ0a.js');")},
      {"/assets/ccip-Zx81pQ0a.js", bytes_of("export const lookup = 1;")},
      {"/assets/index-Xy9_k2Lm.css", bytes_of("body{margin:0}")},
      {"/assets/logo-Qw3rTy12.png", bytes_of(k_png)},
      {"/assets/x-B9O-hWeP.svg", bytes_of("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"/vite.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"/docs.html", bytes_of("<p>docs</p>")},
      {"/guide/index.html", bytes_of("<!DOCTYPE html><p>guide</p>")},
  };
  return assets;
}

// Directive name -> sources, with a count of how often each name occurred.
std::map<std::string, std::vector<std::string>> parse_header(const std::string& header, std::map<std::string, int>& seen) {
  std::map<std::string, std::vector<std::string>> out;
  std::size_t start = 0;
  // Using <= lets a final empty piece be visited; after the last piece start becomes size()+2 and
  // the loop ends. Example: "a b; c" gives pieces "a b" and "c", so out is {a: [b], c: []}.
  while (start <= header.size()) {
    // Only "; " with its blank separates directives; a bare ';' would stay inside a word.
    std::size_t end = header.find("; ", start);
    if (end == std::string::npos) end = header.size();
    std::vector<std::string> words;
    std::string piece = header.substr(start, end - start), word;
    // The appended blank flushes the last word; runs of blanks produce no empty words.
    for (char c : piece + ' ') {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    // Empty pieces are neither counted nor stored.
    if (!words.empty()) {
      ++seen[words[0]];
      // A repeated name keeps its last sources, while seen still records the repetition.
      out[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
    }
    start = end + 2;
  }
  return out;
}

using Captured = torvi::testing::CapturedRecord;
using torvi::testing::CapturingLogger;

class PageServing : public ::testing::Test {
 protected:
  // Undoes capture_logs after each test, since the installed logger writes into this fixture's
  // records_.
  void TearDown() override { framework::log::testing::reset(); }

  void capture_logs() {
    // Setting Trace is what lets the debug-level lookup records checked below reach records_.
    ASSERT_TRUE(framework::log::set_logger(std::make_unique<CapturingLogger>(&records_)));
    framework::log::set_max_level(framework::log::LevelFilter::Trace);
  }

  // Reads context_ at call time, so a test that changes its origin or policy first affects every
  // later get.
  AppResponse get(const std::string& url, const std::string& method = "GET") const {
    return serve_app_request(AppRequest{method, url}, context_);
  }

  // context_ points at assets_, so edits a test makes to assets_.files are seen by its later
  // requests.
  MemoryAssets assets_ = launcher_like_table();
  ServingContext context_{"torvi://localhost", k_policy, &assets_};
  std::vector<Captured> records_;
};

// served is the key whose contents the body must equal; policy says whether a third,
// Content-Security-Policy header is expected.
struct ServeCase {
  std::string method;
  std::string path;  // appended to the origin
  std::string served;
  std::string type;
  bool policy;
};

TEST_F(PageServing, PathsAnswerWithTheirAssetTypeAndPolicy) {
  // Content-Type follows the requested path even when the shell is served: /assets/nothing.svg
  // gets the shell's bytes but image/svg+xml, because .svg paths are typed by extension alone.
  const std::vector<ServeCase> cases = {
      {"GET", "/", "/index.html", "text/html", true},
      {"GET", "", "/index.html", "text/html", true},
      {"GET", "/index.html", "/index.html", "text/html", true},
      {"GET", "/?lang=en", "/index.html", "text/html", true},
      {"GET", "/index.html#top", "/index.html", "text/html", true},
      {"GET", "/index.html?v=2#a/b.js", "/index.html", "text/html", true},
      {"GET", "/assets/index-abc12345.js", "/assets/index-abc12345.js", "text/javascript", false},
      {"GET", "/assets/ccip-Zx81pQ0a.js", "/assets/ccip-Zx81pQ0a.js", "text/javascript", false},
      {"GET", "/assets/index-Xy9_k2Lm.css", "/assets/index-Xy9_k2Lm.css", "text/css", false},
      {"GET", "/assets/logo-Qw3rTy12.png", "/assets/logo-Qw3rTy12.png", "image/png", false},
      {"GET", "/assets/x-B9O-hWeP.svg", "/assets/x-B9O-hWeP.svg", "image/svg+xml", false},
      {"GET", "/vite.svg", "/vite.svg", "image/svg+xml", false},
      // Spellings of the same asset.
      {"GET", "/assets/x-B9O-hWeP.svg/", "/assets/x-B9O-hWeP.svg", "image/svg+xml", false},
      {"GET", "/assets/index%2Dabc12345.js", "/assets/index-abc12345.js", "text/javascript", false},
      {"GET", "/assets//index-Xy9_k2Lm.css", "/assets/index-Xy9_k2Lm.css", "text/css", false},
      {"GET", "/assets\\index-Xy9_k2Lm.css", "/assets/index-Xy9_k2Lm.css", "text/css", false},
      {"GET", "/assets/x-B9O-hWeP.svg?v=1", "/assets/x-B9O-hWeP.svg", "image/svg+xml", false},
      {"GET", "/assets/index-abc12345.js#main", "/assets/index-abc12345.js", "text/javascript", false},
      {"GET", "/vite.svg#icon?x", "/vite.svg", "image/svg+xml", false},
      // The fallbacks: name + ".html", name + "/index.html", then the shell.
      {"GET", "/docs", "/docs.html", "text/html", true},
      {"GET", "/guide", "/guide/index.html", "text/html", true},
      {"GET", "/guide/", "/guide/index.html", "text/html", true},
      {"GET", "/nothing", "/index.html", "text/html", true},
      {"GET", "/assets/nothing.js", "/index.html", "text/html", true},
      {"GET", "/assets/nothing.css", "/index.html", "text/html", true},
      {"GET", "/assets/nothing.svg", "/index.html", "image/svg+xml", true},
      {"GET", "/nothing.svg", "/index.html", "image/svg+xml", true},
      {"GET", "//", "/index.html", "text/html", true},
      // Every method gets the same answer.
      {"POST", "/", "/index.html", "text/html", true},
      {"HEAD", "/", "/index.html", "text/html", true},
      {"POST", "/assets/index-abc12345.js", "/assets/index-abc12345.js", "text/javascript", false},
      {"HEAD", "/assets/logo-Qw3rTy12.png", "/assets/logo-Qw3rTy12.png", "image/png", false},
  };
  // Both origin spellings must behave alike, and the first header echoes whichever one is
  // configured.
  for (const std::string origin : {"torvi://localhost", "http://torvi.localhost"}) {
    context_.app_origin = origin;
    for (const ServeCase& c : cases) {
      SCOPED_TRACE(c.method + " " + origin + c.path);
      const AppResponse response = get(origin + c.path, c.method);
      EXPECT_EQ(response.status, 200);
      // Guards the two indexed header reads that follow.
      ASSERT_GE(response.headers.size(), 2u);
      EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", origin}));
      EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>{"Content-Type", c.type}));
      EXPECT_EQ(response.headers.size(), c.policy ? 3u : 2u);
      // Reading [2] only when three headers exist keeps a wrong count an ordinary failure instead
      // of an out-of-range read.
      if (c.policy && response.headers.size() == 3) {
        EXPECT_EQ(response.headers[2].first, "Content-Security-Policy");
      }
      // at() throws if a case names a key missing from the table.
      EXPECT_EQ(response.body, assets_.files.at(c.served));
    }
  }
}

// The path names a real asset, but on another origin the answer is still the shell.
TEST_F(PageServing, AnotherOriginsUrlGetsTheShell) {
  const AppResponse response = get("https://elsewhere.example/assets/index-abc12345.js");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(text_of(response.body), k_shell);
}

TEST_F(PageServing, PagePolicyCarriesEveryDirectiveOnceAndTheScriptHashesLast) {
  // Three requests that all end at the shell, one typed as svg, must each carry the same full
  // policy.
  for (const std::string path : {"/", "/nothing", "/assets/nothing.svg"}) {
    const AppResponse response = get("torvi://localhost" + path);
    ASSERT_EQ(response.headers.size(), 3u) << path;
    const std::string& header = response.headers[2].second;
    std::map<std::string, int> seen;
    const auto policy = parse_header(header, seen);
    EXPECT_EQ(seen.size(), 6u) << header;
    // Each directive appears once, so the hashes join the configured script-src instead of forming
    // a second one.
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(policy.at("default-src"), (std::vector<std::string>{"'self'"}));
    EXPECT_EQ(policy.at("connect-src"), (std::vector<std::string>{"'self'", "https://maker.example",
                                                                  "https://*.maker.example", "wss://*.net.example"}));
    EXPECT_EQ(policy.at("img-src"), (std::vector<std::string>{"'self'", "data:"}));
    EXPECT_EQ(policy.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(policy.at("script-src"),
              (std::vector<std::string>{"'self'", "'unsafe-eval'", std::string(k_chunk_hash), std::string(k_bundle_hash),
                                        std::string(k_empty_hash)}));
    EXPECT_EQ(policy.at("frame-src"), (std::vector<std::string>{"https://*.video.example", "https://v.example"}));
    EXPECT_EQ(header.find("'nonce-"), std::string::npos);
  }
  // A page without records of its own gets the global ones only.
  const AppResponse docs = get("torvi://localhost/docs");
  std::map<std::string, int> seen;
  // Page records follow the globals, so /docs.html, which has none, ends at the bundle hash.
  EXPECT_EQ(parse_header(docs.headers.at(2).second, seen).at("script-src"),
            (std::vector<std::string>{"'self'", "'unsafe-eval'", std::string(k_chunk_hash), std::string(k_bundle_hash)}));
}

TEST_F(PageServing, NoncePlaceholdersGetFreshNoncesThatThePolicyGrants) {
  // Two script placeholders and one style placeholder, so three nonce attributes are expected, in
  // the order written.
  assets_.files["/index.html"] = bytes_of(
      "<!doctype html><script nonce=\"__SCRIPT_NONCE__\">a()</script><style nonce=\"__STYLE_NONCE__\"></style>"
      "<script nonce=\"__SCRIPT_NONCE__\">b()</script>");
  const AppResponse response = get("torvi://localhost/");
  const std::string page = text_of(response.body);
  // Only digits are accepted, so a placeholder left in place gives fewer than three matches.
  const std::regex nonce_attribute(R"(nonce="(\d+)\")");
  std::vector<std::string> nonces;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), nonce_attribute); it != std::sregex_iterator(); ++it) {
    nonces.push_back((*it)[1]);
  }
  ASSERT_EQ(nonces.size(), 3u) << page;
  std::map<std::string, int> seen;
  const auto policy = parse_header(response.headers.at(2).second, seen);
  // Nonces sit after the configured sources and before the hash records, one entry per script
  // element even though both came from the same placeholder.
  EXPECT_EQ(policy.at("script-src"),
            (std::vector<std::string>{"'self'", "'unsafe-eval'", "'nonce-" + nonces[0] + "'", "'nonce-" + nonces[2] + "'",
                                      std::string(k_chunk_hash), std::string(k_bundle_hash), std::string(k_empty_hash)}));
  EXPECT_EQ(policy.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + nonces[1] + "'"}));
}

TEST_F(PageServing, WithoutAConfiguredPolicyPagesGoOutAsStored) {
  assets_.files["/index.html"] = bytes_of("<!doctype html><script nonce=\"__SCRIPT_NONCE__\"></script>");
  // With no policy there is no third header and the placeholders stay in the body untouched.
  context_.csp.reset();
  const AppResponse response = get("torvi://localhost/");
  EXPECT_EQ(response.headers.size(), 2u);
  EXPECT_EQ(response.body, assets_.files.at("/index.html"));
}

TEST_F(PageServing, InvalidUtf8InAPageIsReplacedNotRefused) {
  assets_.files["/index.html"] = bytes_of("<!doctype html><p>caf\xE9 \xF0\x9F\x98\x80 \xC3</p>");
  const AppResponse response = get("torvi://localhost/");
  EXPECT_EQ(response.status, 200);
  // The lone \xE9 and the truncated \xC3 each become one three-byte replacement sequence, while
  // the valid four-byte sequence passes unchanged.
  EXPECT_EQ(text_of(response.body), "<!doctype html><p>caf\xEF\xBF\xBD \xF0\x9F\x98\x80 \xEF\xBF\xBD</p>");
  // Other assets are binary and pass unchanged.
  assets_.files["/raw.bin"] = bytes_of("\xE9\xC3");
  // Not an HTML page, so these bytes are returned as stored.
  EXPECT_EQ(get("torvi://localhost/raw.bin").body, bytes_of("\xE9\xC3"));
}

TEST_F(PageServing, InvalidUtf8InAPathIsReplacedBeforeTheLookup) {
  assets_.files["/caf\xEF\xBF\xBD.txt"] = bytes_of("replaced");
  // %E9 decodes to a lone byte that is replaced before the lookup, so the key stored with the
  // replacement sequence is found and typed text/plain by its .txt extension.
  const AppResponse response = get("torvi://localhost/caf%E9.txt");
  EXPECT_EQ(text_of(response.body), "replaced");
  EXPECT_EQ(response.headers.at(1).second, "text/plain");
}

TEST_F(PageServing, WithoutAShellEveryMissIsAnErrorAnswer) {
  capture_logs();
  // Without the shell the last fallback has nothing to find.
  assets_.files.erase("/index.html");
  const AppResponse response = get("torvi://localhost/nothing?x=1");
  EXPECT_EQ(response.status, 500);
  // On this error answer Content-Type comes before Access-Control-Allow-Origin, the reverse of a
  // successful answer, and the comparison is exact.
  EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "torvi://localhost"}}));
  // The query is dropped and the text names the path without its leading '/'.
  EXPECT_EQ(text_of(response.body), "asset not found: nothing");

  // Four misses at debug level, then the one error record.
  ASSERT_EQ(records_.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records_[i].level, framework::log::Level::Debug);
    EXPECT_EQ(records_[i].target, "framework::manager");
  }
  // The four lookups in order: the path, path + ".html", path + "/index.html", then the shell.
  EXPECT_NE(records_[0].message.find("\"/nothing\""), std::string::npos) << records_[0].message;
  EXPECT_NE(records_[1].message.find("\"/nothing.html\""), std::string::npos) << records_[1].message;
  EXPECT_NE(records_[2].message.find("\"/nothing/index.html\""), std::string::npos) << records_[2].message;
  EXPECT_NE(records_[3].message.find("\"/index.html\""), std::string::npos) << records_[3].message;
  EXPECT_EQ(records_[4].level, framework::log::Level::Error);
  EXPECT_EQ(records_[4].target, "framework::manager");
  // The error record uses quoted AssetNotFound text, not the wording of the response body.
  EXPECT_EQ(records_[4].message, "AssetNotFound(\"nothing\")");
}

TEST_F(PageServing, ErrorTextNamesThePathAsResolved) {
  assets_.files.erase("/index.html");
  // "/" and "" resolve to index.html; %2F decodes to a '/' inside the name and the trailing '/' is
  // dropped, giving a/b; %FF becomes the replacement sequence.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/a%2Fb/", "asset not found: a/b"},
      {"/a%FFb", "asset not found: a\xEF\xBF\xBD" "b"},
  };
  for (const auto& [path, text] : cases) {
    const AppResponse response = get("torvi://localhost" + path);
    EXPECT_EQ(response.status, 500) << path;
    EXPECT_EQ(text_of(response.body), text) << path;
  }
  // A crafted path cannot start a new log line.
  capture_logs();
  get("torvi://localhost/a%0Ab%22");
  ASSERT_FALSE(records_.empty());
  // %0A and %22 decode to a newline and a quote, which the record shows escaped as \n and \".
  EXPECT_EQ(records_.back().message, "AssetNotFound(\"a\\nb\\\"\")");
}

// The table compiled into the program, served for real.
std::string read_dist_file(const std::string& relative) {
  // Reads a built front-end file raw, so served bytes can be compared byte for byte.
  std::ifstream in(std::filesystem::path(TORVI_FRONTEND_DIST) / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PageServingCompiledTable, ShellScriptsAndPicturesAreServed) {
  const auto assets = context::make_embedded_assets();
  const ServingContext context{"http://torvi.localhost", k_policy, assets.get()};

  const AppResponse shell = serve_app_request({"GET", "http://torvi.localhost/"}, context);
  ASSERT_EQ(shell.status, 200);
  EXPECT_EQ(text_of(shell.body), read_dist_file("index.html"));
  ASSERT_EQ(shell.headers.size(), 3u);
  EXPECT_EQ(shell.headers[1].second, "text/html");
  std::map<std::string, int> seen;
  const auto script_src = parse_header(shell.headers[2].second, seen).at("script-src");
  std::vector<std::string> expected = {"'self'", "'unsafe-eval'"};
  // The expected script-src is the configured sources followed by exactly the compiled table's
  // records for the shell, in their order.
  for (const auto& record : assets->asset_csp_hashes("/index.html")) expected.emplace_back(record.text);
  EXPECT_EQ(script_src, expected);
  EXPECT_EQ(script_src.back(), k_empty_hash);

  for (const auto& [key, stream] : assets->iter_assets()) {
    if (key == "/index.html") continue;
    const AppResponse response = serve_app_request({"GET", "http://torvi.localhost" + std::string(key)}, context);
    EXPECT_EQ(response.status, 200) << key;
    // Each compiled key maps to the file at the same path under the build directory once its
    // leading '/' is removed.
    EXPECT_EQ(text_of(response.body), read_dist_file(std::string(key.substr(1)))) << key;
    const std::map<std::string, std::string> types = {
        {"js", "text/javascript"}, {"css", "text/css"}, {"png", "image/png"}, {"svg", "image/svg+xml"}};
    // With no '.', rfind returns npos and npos + 1 wraps to 0, so the whole key becomes the
    // extension and, since keys start with '/', no type is checked.
    const std::string extension(key.substr(key.rfind('.') + 1));
    if (types.contains(extension)) {
      EXPECT_EQ(response.headers.at(1).second, types.at(extension)) << key;
    }
    // Only .html pages carry the policy header; every other asset gets exactly two headers.
    EXPECT_EQ(response.headers.size(), key.ends_with(".html") ? 3u : 2u) << key;
  }
}

}  // namespace
