// The launcher's own HTTP capability, under the launcher's own grants, reaches the production
// host names on loopback through the test world: the path the end-to-end tests rely on.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "context/acl/launcher_acl.h"
#include "context/build_settings.h"
#include "framework/context/url.h"
#include "framework/plugins/http/http_plugin.h"
#include "tests/support/fake_app.h"
#include "tests/support/tls/tls_world.h"

namespace {

namespace settings = context::settings;
using framework::json;
using torvi::testing::FakeApp;
using torvi::testing::TlsWorld;

// The handler argument in SetUp makes the world serve this exact body at "/v1/launcher-data", and
// the first test compares it byte for byte.
constexpr char k_launcher_data[] = R"({"status":"00","news_title":"hello"})";

// pattern_handler.py's bytes: position modulo 251.
std::string byte_pattern(std::size_t from, std::size_t to) {
  std::string bytes;
  // Bytes cover [from, to): e.g. position 251 gives 0 and 252 gives 1.
  for (std::size_t i = from; i < to; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
}

struct Fetched {
  json head;
  std::string body;
};

class ProductionHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The content host is taken from the content base URL, so the test follows the settings.
    auto content = framework::context::Url::parse(settings::k_contentBaseUrl);
    ASSERT_TRUE(content) << content.error();
    content_host = content->host;
    // The world first: it sets the environment that the capability's transfer threads read.
    auto started = TlsWorld::start("pattern_handler.py:PatternHandler", {settings::k_apiHost, content_host},
                                   {std::string("/v1/launcher-data=") + k_launcher_data});
    ASSERT_TRUE(started) << started.error();
    world = std::move(*started);
    // The app gets the launcher's resolved grants, so admission follows the real rules.
    app.emplace(context::build_resolved_acl());
    plugin = framework::plugins::make_http_plugin();
  }

  // The page's three calls: fetch, fetch_send, fetch_read_body.
  std::expected<Fetched, std::string> fetch(const std::string& method, const std::string& url, json headers = json::array()) {
    // fetch returns a resource id, fetch_send takes it and returns the head with its own rid, and
    // fetch_read_body reads the body through that rid. The first failing step's error is returned.
    json config = {{"method", method}, {"url", url}, {"headers", std::move(headers)}};
    auto rid = app->call(*plugin, "fetch", {{"clientConfig", config}});
    if (!rid->ok) return std::unexpected(rid->error());
    auto head = app->call(*plugin, "fetch_send", {{"rid", rid->json_value()}});
    if (!head->ok) return std::unexpected(head->error());
    auto body = app->call(*plugin, "fetch_read_body", {{"rid", head->json_value()["rid"]}});
    if (!body->ok || !body->is_bytes()) return std::unexpected("no body: " + body->error());
    return Fetched{head->json_value(), std::string(body->bytes().begin(), body->bytes().end())};
  }

  static std::string header(const json& head, const std::string& name) {
    for (const auto& pair : head["headers"]) {
      if (pair[0] == name) return pair[1].get<std::string>();
    }
    // "<absent>" keeps a missing header distinct from an empty one in failure messages.
    return "<absent>";
  }

  std::string content_host;
  std::unique_ptr<TlsWorld> world;  // outlives the capability and its threads
  std::optional<FakeApp> app;
  std::unique_ptr<framework::runtime::Plugin> plugin;
};

TEST_F(ProductionHostsTest, ApiAndContentAnswerByTheirProductionNames) {
  const std::string api = std::string("https://") + settings::k_apiHost + "/v1/launcher-data";
  auto data = fetch("GET", api);
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->head["status"], 200);
  EXPECT_EQ(data->head["url"], api);
  EXPECT_EQ(data->body, k_launcher_data);

  const std::string archive = std::string(settings::k_contentBaseUrl) + "pattern/3000000";
  auto head = fetch("HEAD", archive);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(header(head->head, "content-length"), "3000000");
  // The second mebibyte: 1048576 bytes, matching the "bytes" value the world records for this
  // request.
  auto chunk = fetch("GET", archive, json::array({json::array({"range", "bytes=1048576-2097151"})}));
  ASSERT_TRUE(chunk) << chunk.error();
  EXPECT_EQ(chunk->head["status"], 206);
  EXPECT_EQ(header(chunk->head, "content-range"), "bytes 1048576-2097151/3000000");
  // EXPECT_TRUE keeps a failure from printing both megabyte strings.
  EXPECT_TRUE(chunk->body == byte_pattern(1048576, 2097152));

  // The server saw the production names in the Host header, and the proxy tunnelled nothing else.
  const std::vector<json> expected = {
      {{"method", "GET"}, {"host", settings::k_apiHost}, {"path", "/v1/launcher-data"}, {"range", nullptr},
       {"status", 200}, {"bytes", std::string_view(k_launcher_data).size()}},
      {{"method", "HEAD"}, {"host", content_host}, {"path", "/pattern/3000000"}, {"range", nullptr},
       {"status", 200}, {"bytes", 0}},
      {{"method", "GET"}, {"host", content_host}, {"path", "/pattern/3000000"}, {"range", "bytes=1048576-2097151"},
       {"status", 206}, {"bytes", 1048576}},
  };
  // The world writes one record per answered request, in order; HEAD records 0 bytes.
  EXPECT_EQ(world->requests(), expected);
  // A set, so repeated tunnels to the same host and port count once.
  std::set<std::string> tunnels;
  for (const auto& record : world->proxy_log()) {
    // Every record must be a tunnel, so a refusal fails here with its dump.
    ASSERT_TRUE(record.contains("tunnel")) << record.dump();
    tunnels.insert(record["tunnel"].get<std::string>());
  }
  EXPECT_EQ(tunnels, (std::set<std::string>{std::string(settings::k_apiHost) + ":443", content_host + ":443"}));
}

TEST_F(ProductionHostsTest, GrantedHostsOutsideTheWorldNeverLeaveTheMachine) {
  // Both are admitted by the launcher's grants; only the proxy stands between them and the net.
  const std::string store = std::string("https://") + settings::k_storeHost + "/";
  // The proxy refuses the CONNECT, so the request fails while sending, with 403 in the error.
  auto tunnelled = fetch("GET", store);
  ASSERT_FALSE(tunnelled);
  EXPECT_TRUE(tunnelled.error().starts_with("error sending request for url (" + store + "): ")) << tunnelled.error();
  EXPECT_NE(tunnelled.error().find("403"), std::string::npos) << tunnelled.error();

  // A plain-http request gets the proxy's refusal as its answer.
  const std::string plain = std::string("http://") + settings::k_w3cHost + "/";
  // Plain http reaches the proxy as a GET, and its refusal comes back as the response.
  auto refused = fetch("GET", plain);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->head["status"], 403);

  const std::vector<json> expected = {
      {{"refused", std::string(settings::k_storeHost) + ":443"}, {"method", "CONNECT"}},
      {{"refused", std::string(settings::k_w3cHost) + ":80"}, {"method", "GET"}},
  };
  EXPECT_EQ(world->proxy_log(), expected);
  // Neither request reached the world's server.
  EXPECT_TRUE(world->requests().empty());
}

}  // namespace
