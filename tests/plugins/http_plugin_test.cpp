/*
 * Tests the HTTP plugin against loopback servers through the page's three calls. fetch checks the
 * URL and headers and answers a request id. fetch_send runs that request and answers the status,
 * the headers and a separate body id. fetch_read_body answers the body as bytes, once. The grants
 * admit only one server's origin, and HttpPluginUrlForms narrows this to some paths. The servers'
 * request logs show what actually reached the wire and that refused requests never left. Other
 * tests check Url::parse against libcurl's URL API and node's URL parser, and cover data URLs,
 * resource id lifetimes, the hand-over to the main thread, cancellation and unreachable servers.
 */
#include "framework/plugins/http/http_plugin.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <random>

#include "framework/context/url.h"
#include "tests/support/fake_app.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/node_runner.h"

namespace {

using framework::json;
using torvi::testing::Answer;
using torvi::testing::FakeApp;
using torvi::testing::grant;
using torvi::testing::LoopbackHttpServer;

// fetch admitted by command scope 1 for the loopback server's origin only.
framework::acl::ResolvedAcl http_acl(std::uint16_t port) {
  framework::acl::ResolvedAcl acl;
  // fetch is checked against command scope 1, while the three follow-up commands use scope 2. Both
  // scopes admit only the loopback server's origin.
  acl.allowed_commands["plugin:http|fetch"] = {grant(1)};
  acl.allowed_commands["plugin:http|fetch_send"] = {grant(2)};
  acl.allowed_commands["plugin:http|fetch_read_body"] = {grant(2)};
  acl.allowed_commands["plugin:http|fetch_cancel"] = {grant(2)};
  // The origin carries the server's random port, so another port or a "localhost" host does not
  // match.
  json allowed = {{"url", "http://127.0.0.1:" + std::to_string(port)}};
  acl.command_scopes[1] = {{allowed}, {}};
  acl.command_scopes[2] = {{allowed}, {}};
  return acl;
}

std::string random_bytes(std::size_t size) {
  // A fixed seed gives the same content on every run, and each byte takes any value from 0 to 255,
  // NUL included.
  std::mt19937 generator(1234);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

struct Fetched {
  json head;  // fetch_send's answer
  std::string body;
};

class HttpPluginTest : public ::testing::Test {
 protected:
  HttpPluginTest() : app(http_acl(server.port())), plugin(framework::plugins::make_http_plugin()) {}

  // Headers are an array of [name, value] pairs, and a null data means the request has no body.
  json config(const std::string& method, const std::string& url, json headers = json::array(), json data = nullptr) {
    return {{"clientConfig", {{"method", method}, {"url", url}, {"headers", headers}, {"data", data}}}};
  }

  // The page's three calls: fetch, fetch_send, fetch_read_body.
  std::expected<Fetched, std::string> fetch(const json& args) {
    auto rid = app.call(*plugin, "fetch", args);
    if (!rid->ok) return std::unexpected(rid->error());
    auto head = app.call(*plugin, "fetch_send", {{"rid", rid->json_value()}});
    if (!head->ok) return std::unexpected(head->error());
    auto body = app.call(*plugin, "fetch_read_body", {{"rid", head->json_value()["rid"]}});
    if (!body->ok) return std::unexpected(body->error());
    if (!body->is_bytes()) return std::unexpected("body answered as JSON");
    return Fetched{head->json_value(), std::string(body->bytes().begin(), body->bytes().end())};
  }

  // Answer headers are a list of [name, value] pairs, matched here by exact text. The "<absent>"
  // result keeps a missing header apart from an empty value.
  static std::string header(const json& head, const std::string& name) {
    for (const auto& pair : head["headers"]) {
      if (pair[0] == name) return pair[1].get<std::string>();
    }
    return "<absent>";
  }

  // server is declared before app, so its port exists when the constructor builds the grants from
  // it.
  LoopbackHttpServer server;
  FakeApp app;
  std::unique_ptr<framework::runtime::Plugin> plugin;
};

TEST_F(HttpPluginTest, RangedChunksArriveExactly) {
  // 2 MiB plus 1000 bytes, so the last range is a partial chunk.
  const std::string content = random_bytes(2 * 1048576 + 1000);
  server.serve_bytes("/game.zip", content);
  const std::string url = server.url("/game.zip");

  auto head = fetch(config("HEAD", url));
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->head["status"], 200);
  EXPECT_EQ(header(head->head, "content-length"), std::to_string(content.size()));
  EXPECT_TRUE(head->body.empty());

  std::string assembled;
  // With 1048576-byte steps, the ranges are 0-1048575, 1048576-2097151 and 2097152-2098151. The
  // last one carries 1000 bytes.
  for (std::size_t start = 0; start < content.size(); start += 1048576) {
    std::size_t end = std::min(start + 1048576, content.size());
    std::string range = "bytes=" + std::to_string(start) + "-" + std::to_string(end - 1);
    auto chunk = fetch(config("GET", url, json::array({json::array({"range", range})})));
    ASSERT_TRUE(chunk) << chunk.error();
    EXPECT_EQ(chunk->head["status"], 206);
    EXPECT_EQ(chunk->head["statusText"], "Partial Content");
    EXPECT_EQ(chunk->head["url"], url);
    EXPECT_EQ(chunk->body.size(), end - start);
    assembled += chunk->body;
  }
  EXPECT_TRUE(assembled == content);

  // The page's sequential requests travel on one connection.
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpPluginTest, AddedHeadersOnTheWire) {
  // The five requests are logged in this order, which the table below follows.
  server.serve_bytes("/f", "abcdef");
  ASSERT_TRUE(fetch(config("GET", server.url("/f"), json::array({json::array({"range", "bytes=1-2"})}))));
  ASSERT_TRUE(fetch(config("GET", server.url("/f"), json::array({json::array({"user-agent", "page-agent"})}))));
  ASSERT_TRUE(fetch(config("POST", server.url("/echo"))));
  ASSERT_TRUE(fetch(config("PUT", server.url("/echo"))));
  ASSERT_TRUE(fetch(config("DELETE", server.url("/echo"))));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  struct Expected {
    const char* method;
    const char* user_agent;
    const char* accept_encoding;  // nullptr: absent
    const char* content_length;   // nullptr: absent
  };
  // On the wire, only the ranged GET carries "accept-encoding: identity". The page's own
  // user-agent replaces the default. POST and PUT without data send "content-length: 0", and
  // DELETE sends none.
  const Expected expected[] = {
      {"GET", "torvi-http/1.0", "identity", nullptr},
      {"GET", "page-agent", nullptr, nullptr},
      {"POST", "torvi-http/1.0", nullptr, "0"},
      {"PUT", "torvi-http/1.0", nullptr, "0"},
      {"DELETE", "torvi-http/1.0", nullptr, nullptr},
  };
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(expected[i].method);
    const auto& request = requests[i];
    EXPECT_EQ(request.method, expected[i].method);
    EXPECT_EQ(request.header("user-agent"), expected[i].user_agent);
    EXPECT_EQ(request.header("origin"), "torvi://localhost");
    bool found = false;
    std::string encoding = request.header("accept-encoding", &found);
    EXPECT_EQ(found, expected[i].accept_encoding != nullptr);
    if (found) {
      EXPECT_EQ(encoding, expected[i].accept_encoding);
    }
    std::string length = request.header("content-length", &found);
    EXPECT_EQ(found, expected[i].content_length != nullptr);
    if (found) {
      EXPECT_EQ(length, expected[i].content_length);
    }
    // No invented body type, no waiting for "100 Continue".
    EXPECT_EQ(request.header("content-type", &found), "");
    EXPECT_FALSE(found);
    request.header("expect", &found);
    EXPECT_FALSE(found);
  }
}

TEST_F(HttpPluginTest, PostBodiesAndAnswerHeaders) {
  const std::string payload = random_bytes(3 * 1048576);
  // The payload goes as a JSON list of byte values, 3 MiB long.
  json data = json::array();
  for (unsigned char c : payload) data.push_back(c);
  auto echoed = fetch(config("POST", server.url("/echo"),
                             json::array({json::array({"content-type", "application/octet-stream"})}), data));
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(echoed->head["status"], 200);
  EXPECT_EQ(header(echoed->head, "x-echo-method"), "POST");
  EXPECT_TRUE(echoed->body == payload);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].body == payload);
  // The declared length matches the whole 3 MiB payload.
  EXPECT_EQ(requests[0].header("content-length"), std::to_string(payload.size()));

  // A 416 status is an answer with its status text, not a failure of the call.
  auto missing = fetch(config("GET", server.url("/status/416")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->head["status"], 416);
  EXPECT_EQ(missing->head["statusText"], "Range Not Satisfiable");
}

TEST_F(HttpPluginTest, ScopeRefusals) {
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string error;
  };
  // A scheme other than http or https is refused by name before the scope is consulted.
  // "localhost", another port and https each fail to match the admitted origin as written.
  const Case cases[] = {
      {"ftp://127.0.0.1:" + port + "/x", "scheme ftp not supported"},
      {"ws://127.0.0.1:" + port + "/x", "scheme ws not supported"},
      {"http://localhost:" + port + "/x", "url not allowed on the configured scope: http://localhost:" + port + "/x"},
      {"http://127.0.0.1:1/x", "url not allowed on the configured scope: http://127.0.0.1:1/x"},
      {"https://127.0.0.1:" + port + "/x", "url not allowed on the configured scope: https://127.0.0.1:" + port + "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto rid = app.call(*plugin, "fetch", config("GET", c.url));
    EXPECT_FALSE(rid->ok);
    EXPECT_EQ(rid->error(), c.error);
  }
  // Every refusal came at fetch, so the server logged no request.
  EXPECT_TRUE(server.requests().empty());

  // A redirect may not lead out of the scope either; one within it is followed.
  server.serve_bytes("/target", "arrived");
  // The redirect target names "localhost", which the scope does not admit, so the exchange fails
  // with that URL even though the first request was admitted.
  auto out = fetch(config("GET", server.url("/redirect?to=http://localhost:" + port + "/target")));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "url not allowed on the configured scope: http://localhost:" + port + "/target");
  auto in = fetch(config("GET", server.url("/redirect?to=" + server.url("/target"))));
  ASSERT_TRUE(in) << in.error();
  EXPECT_EQ(in->body, "arrived");
  // After a redirect is followed, the answer's url is the final address, not the one asked for.
  EXPECT_EQ(in->head["url"], server.url("/target"));
}

// Two servers: the scope admits paths below "/public/" (and "/redirect") on the first one only.
// Texts that a parser could read as naming the second server, or as leaving "/public/", must
// lead where the scope check saw them lead.
class HttpPluginUrlForms : public ::testing::Test {
 protected:
  // Both servers are members built before app, because scoped_acl reads the admitted server's
  // port.
  HttpPluginUrlForms() : app(scoped_acl()), plugin(framework::plugins::make_http_plugin()) {
    admitted.serve_bytes("/public/file", "public");
    admitted.serve_bytes("/private", "private");
    other.serve_bytes("/public/secret", "secret");
  }

  // Starts from http_acl for the admitted server, and replaces scope 1 (the one fetch uses) with
  // two entries: paths below "/public/" and the exact "/redirect".
  framework::acl::ResolvedAcl scoped_acl() {
    framework::acl::ResolvedAcl acl = http_acl(admitted.port());
    const std::string origin = "http://127.0.0.1:" + std::to_string(admitted.port());
    acl.command_scopes[1] = {{json{{"url", origin + "/public/*"}}, json{{"url", origin + "/redirect"}}}, {}};
    return acl;
  }

  // The same three calls as HttpPluginTest::fetch, but every body failure is reported as "no
  // body".
  std::expected<Fetched, std::string> fetch(const std::string& url) {
    auto rid = app.call(*plugin, "fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", json::array()}}}});
    if (!rid->ok) return std::unexpected(rid->error());
    auto head = app.call(*plugin, "fetch_send", {{"rid", rid->json_value()}});
    if (!head->ok) return std::unexpected(head->error());
    auto body = app.call(*plugin, "fetch_read_body", {{"rid", head->json_value()["rid"]}});
    if (!body->ok || !body->is_bytes()) return std::unexpected("no body");
    return Fetched{head->json_value(), std::string(body->bytes().begin(), body->bytes().end())};
  }

  std::vector<std::string> targets_at_admitted() const {
    std::vector<std::string> targets;
    for (const auto& request : admitted.requests()) targets.push_back(request.target);
    return targets;
  }

  // a() and b() are "host:port" texts for the admitted and the other server, used to build the
  // URLs.
  std::string a() const { return "127.0.0.1:" + std::to_string(admitted.port()); }
  std::string b() const { return "127.0.0.1:" + std::to_string(other.port()); }

  LoopbackHttpServer admitted;
  LoopbackHttpServer other;
  FakeApp app;
  std::unique_ptr<framework::runtime::Plugin> plugin;
};

TEST_F(HttpPluginUrlForms, TheFirstRequestGoesWhereTheScopeCheckSawIt) {
  // The scope reads "\" as the end of the host, so everything after it is path on the admitted
  // server; read otherwise, "...\@" would turn the admitted address into credentials for the other.
  const std::string backslash = "http://" + a() + "\\public\\@" + b() + "/public/secret";
  auto through = fetch(backslash);
  ASSERT_TRUE(through) << through.error();
  EXPECT_EQ(through->head["status"], 404);
  // The server received the path with "\" turned to "/", and "@b()/public/secret" stayed as path
  // text. That path is not served, hence the 404.
  EXPECT_EQ(targets_at_admitted(), std::vector<std::string>{"/public/@" + b() + "/public/secret"});

  // Dot segments are removed before the check, so "/public/.." is judged as what it reaches.
  for (const char* path :
       {"/public/../private", "/public/%2e%2E/private", "/public/./../private", "/public\\..\\private"}) {
    const std::string url = "http://" + a() + path;
    auto refused = fetch(url);
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error(), "url not allowed on the configured scope: " + url);
  }
  // "/public/deeper/../file" folds to "/public/file", which is admitted and served.
  auto folded = fetch("http://" + a() + "/public/deeper/../file");
  ASSERT_TRUE(folded) << folded.error();
  EXPECT_EQ(folded->body, "public");

  // Blanks inside would let a client cut the text elsewhere than the parse did.
  for (const std::string& url :
       {"http://" + a() + "/public/a b", "http://" + a() + "/public/\tx", "http://" + a() + "/public/x\r\nHost: " + b()}) {
    auto refused = fetch(url);
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error(), "url contains whitespace or a control character: " + url);
  }

  // Only the backslash request and the folded request reached the admitted server; each refused
  // URL never left.
  EXPECT_EQ(targets_at_admitted(),
            (std::vector<std::string>{"/public/@" + b() + "/public/secret", "/public/file"}));
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpPluginUrlForms, ARedirectGoesWhereTheScopeCheckSawIt) {
  const std::string redirect = "http://" + a() + "/redirect?to=";
  auto backslash = fetch(redirect + "http://" + a() + "\\public\\@" + b() + "/public/secret");
  // libcurl hands the address on as the server wrote it; the check's reading of it is fetched.
  ASSERT_TRUE(backslash) << backslash.error();
  EXPECT_EQ(backslash->head["status"], 404);
  EXPECT_EQ(targets_at_admitted().back(), "/public/@" + b() + "/public/secret");

  auto climb = fetch(redirect + "http://" + a() + "/public/../private");
  ASSERT_FALSE(climb);
  // Through a redirect, the refusal names the folded address "/private" rather than the text the
  // server wrote.
  EXPECT_EQ(climb.error(), "url not allowed on the configured scope: http://" + a() + "/private");
  // libcurl leaves escaped dots to the check, which reads them as the server may.
  auto escaped = fetch(redirect + "http://" + a() + "/public/%2e%2e/private");
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error(), "url not allowed on the configured scope: http://" + a() + "/public/%2e%2e/private");
  // A relative target resolves against "/redirect": "public/x/../file" becomes "/public/file".
  auto relative = fetch(redirect + "public/x/../file");
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(relative->body, "public");
  EXPECT_EQ(targets_at_admitted().back(), "/public/file");

  EXPECT_TRUE(other.requests().empty());
  // No route, whether a first request or a redirect, reached "/private".
  for (const std::string& target : targets_at_admitted()) EXPECT_NE(target, "/private");
}

// The text handed to libcurl is the standard form of the URL (node's URL parser is the oracle),
// and libcurl reads from it the host, port and path that the scope check judged.
TEST(FetchedUrl, IsTheStandardFormAndLibcurlReadsItAsTheCheckDid) {
  const std::vector<std::string> inputs = {
      "http://a.example.com\\public\\@127.0.0.1:9/x",
      "HTTP://API.Example.COM:80/Path",
      "https:\\\\a.example.com\\x\\y",
      "http:a.example.com/x",
      "http:/a.example.com/x",
      "http://a.example.com/p/../q/./r",
      "http://a.example.com/p/%2e%2E/q/%2e",
      "http://a.example.com/a/b/..",
      "http://a.example.com/../../x",
      "http://a.example.com//double//slash",
      "http://user:p@ss@a.example.com/",
      "http://us:er@a.example.com:8080/x?q=1&r=\\#frag",
      "http://0x7f.1/",
      "http://2130706433:8080/x",
      "http://127.1/x",
      "http://0177.0.0.01/x",
      "http://127.0.0.1./x",
      "http://[0:0::1]:8080/x",
      "https://a.example.com?q",
  };
  std::vector<std::string> ours;
  // Each input is parsed, turned back to text, and handed to libcurl's URL API. The host, port,
  // path and user that libcurl reads must equal the parsed fields.
  for (const std::string& input : inputs) {
    auto parsed = framework::context::Url::parse(input);
    ASSERT_TRUE(parsed) << input << ": " << parsed.error();
    ours.push_back(parsed->to_string());

    CURLU* handle = curl_url();
    ASSERT_EQ(curl_url_set(handle, CURLUPART_URL, ours.back().c_str(), 0), CURLUE_OK) << ours.back();
    const auto part = [&](CURLUPart which, unsigned flags = 0) {
      char* value = nullptr;
      std::string text = curl_url_get(handle, which, &value, flags) == CURLUE_OK ? value : "<none>";
      curl_free(value);
      return text;
    };
    EXPECT_EQ(part(CURLUPART_HOST), parsed->host) << input;
    // CURLU_DEFAULT_PORT makes libcurl report the scheme's port when the text names none, so it
    // can be compared with the parsed port or default_port.
    EXPECT_EQ(part(CURLUPART_PORT, CURLU_DEFAULT_PORT),
              std::to_string(parsed->port.value_or(*framework::context::default_port(parsed->scheme))))
        << input;
    EXPECT_EQ(part(CURLUPART_PATH), parsed->path) << input;
    EXPECT_EQ(part(CURLUPART_USER), parsed->username.empty() ? "<none>" : parsed->username) << input;
    curl_url_cleanup(handle);
  }

  // The node check runs last, so the libcurl checks above still count when node is missing and the
  // test is skipped.
  if (!torvi::testing::node_available()) GTEST_SKIP() << "node is not installed";
  auto oracle = torvi::testing::run_node("const inputs = " + json(inputs).dump() +
                                         "; console.log(JSON.stringify(inputs.map((u) => new URL(u).href)));");
  ASSERT_TRUE(oracle.has_value());
  EXPECT_EQ(json::parse(*oracle), json(ours));
}

TEST(FetchedUrl, HostsThatAClientCouldReadOtherwiseAreNoUrls) {
  // Hosts that parsers could read in different ways are rejected. Examples are a doubled port,
  // brackets or a percent escape in a name, IPv4 forms with five parts, an octet above 255 or an
  // empty part, an IPv6 zone or unclosed bracket, an empty host, and a control character.
  for (const char* url : {"http://a.example.com:80:80/", "http://a[b].example.com/", "http://exam%70le.com/",
                          "http://b\xc3\xa4" "d.example.com/", "http://1.2.3.4.5/", "http://256.0.0.1/", "http://1..2/",
                          "http://[::1%25eth0]/", "http://[::1/", "http:///", "http://a.example.com\x01/"}) {
    EXPECT_FALSE(framework::context::Url::parse(url).has_value()) << url;
  }
}

TEST_F(HttpPluginTest, DataUrlsAreAnsweredFromTheUrl) {
  // The base64 text decodes to "Hello, world", and the type before ";base64" becomes the
  // content-type.
  auto hello = fetch(config("GET", "data:text/plain;base64,SGVsbG8sIHdvcmxk"));
  ASSERT_TRUE(hello) << hello.error();
  EXPECT_EQ(hello->head["status"], 200);
  EXPECT_EQ(hello->body, "Hello, world");
  EXPECT_EQ(header(hello->head, "content-type"), "text/plain");
  // Without base64, the text is percent-decoded, and the type defaults to
  // "text/plain;charset=US-ASCII".
  auto plain = fetch(config("GET", "data:,a%20b"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->body, "a b");
  EXPECT_EQ(header(plain->head, "content-type"), "text/plain;charset=US-ASCII");
  auto broken = fetch(config("GET", "data:;base64,%%%"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "invalid data URL");
  // Data URLs are answered without any request reaching the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpPluginTest, InvalidRequestsAndResourceIds) {
  server.serve_bytes("/f", "x");
  // A CR LF inside a value would start a new header on the wire, so the whole header is refused by
  // name.
  auto injected = app.call(*plugin, "fetch", config("GET", server.url("/f"), json::array({json::array({"x-a", "1\r\nx-b: 2"})})));
  EXPECT_EQ(injected->error(), "invalid header `x-a`");
  auto bad_name = app.call(*plugin, "fetch", config("GET", server.url("/f"), json::array({json::array({"bad name", "1"})})));
  EXPECT_FALSE(bad_name->ok);
  // 256 does not fit in a byte, so the body list is refused at fetch.
  auto bad_data = app.call(*plugin, "fetch", config("POST", server.url("/echo"), json::array(), json::array({256})));
  EXPECT_FALSE(bad_data->ok);
  auto no_config = app.call(*plugin, "fetch", json::object());
  EXPECT_EQ(no_config->error(), "invalid args `clientConfig` for command `fetch`: command fetch missing required key clientConfig");
  EXPECT_TRUE(server.requests().empty());

  // A body is read once; an unknown id is refused.
  auto rid = app.call(*plugin, "fetch", config("GET", server.url("/f")));
  auto head = app.call(*plugin, "fetch_send", {{"rid", rid->json_value()}});
  ASSERT_TRUE(head->ok);
  EXPECT_TRUE(app.call(*plugin, "fetch_read_body", {{"rid", head->json_value()["rid"]}})->ok);
  auto twice = app.call(*plugin, "fetch_read_body", {{"rid", head->json_value()["rid"]}});
  EXPECT_EQ(twice->error(), "resource id " + head->json_value()["rid"].dump() + " is invalid");
  // The request id is used up by fetch_send, and a request id is no body id.
  EXPECT_FALSE(app.call(*plugin, "fetch_send", {{"rid", rid->json_value()}})->ok);
  auto other = app.call(*plugin, "fetch", config("GET", server.url("/f")));
  // A fresh request id is not accepted where a body id is expected.
  EXPECT_FALSE(app.call(*plugin, "fetch_read_body", {{"rid", other->json_value()}})->ok);
}

TEST_F(HttpPluginTest, AnswersOnlyAfterTheMainThreadTakesTheResult) {
  server.serve_bytes("/f", "payload");
  auto rid = app.call(*plugin, "fetch", config("GET", server.url("/f")));
  ASSERT_TRUE(rid->ok);
  // Shared, so the callback that start registers can fill the answer after this scope hands it
  // over.
  auto answer = std::make_shared<std::optional<Answer>>();
  ASSERT_TRUE(app.start(*plugin, app.make_invoke(*plugin, "fetch_send", json{{"rid", rid->json_value()}}), answer));
  // The worker finished and handed its result over, but nothing ran on the main thread yet.
  ASSERT_TRUE(app.wait_posted());
  EXPECT_FALSE(answer->has_value());
  app.pump();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->json_value()["status"], 200);
}

TEST_F(HttpPluginTest, CancellingStopsARunningExchange) {
  // The server holds "/hold" without answering, so fetch_send stays running until it is cancelled.
  auto rid = app.call(*plugin, "fetch", config("GET", server.url("/hold")));
  ASSERT_TRUE(rid->ok);
  auto answer = std::make_shared<std::optional<Answer>>();
  ASSERT_TRUE(app.start(*plugin, app.make_invoke(*plugin, "fetch_send", json{{"rid", rid->json_value()}}), answer));
  // The server holds the answer back, so the exchange is still running when the cancel arrives.
  ASSERT_TRUE(server.wait_for_requests(1));
  // The cancel takes the request id, not a body id.
  EXPECT_TRUE(app.call(*plugin, "fetch_cancel", {{"rid", rid->json_value()}})->ok);
  ASSERT_TRUE(app.pump_until([&] { return answer->has_value(); }));
  EXPECT_FALSE((*answer)->ok);
  EXPECT_EQ((*answer)->error(), "Request cancelled");
  // A second cancel for the same id fails.
  EXPECT_FALSE(app.call(*plugin, "fetch_cancel", {{"rid", rid->json_value()}})->ok);
  // Lets the server finish the held exchange it is still keeping open.
  server.release();
}

TEST(HttpPluginUnreachable, FailsWithATextNamingTheUrl) {
  // A port nothing listens on any more.
  std::uint16_t port;
  {
    // The server is made and destroyed in its own block, so its port is known but nothing listens
    // on it any more.
    LoopbackHttpServer closed;
    port = closed.port();
  }
  FakeApp app(http_acl(port));
  auto plugin = framework::plugins::make_http_plugin();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto rid = app.call(*plugin, "fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", json::array()}}}});
  ASSERT_TRUE(rid->ok) << rid->error();
  auto head = app.call(*plugin, "fetch_send", {{"rid", rid->json_value()}});
  EXPECT_FALSE(head->ok);
  // Only the prefix, which names the URL, is fixed; the rest of the text is the transport's
  // reason.
  EXPECT_TRUE(head->error().starts_with("error sending request for url (" + url + "): ")) << head->error();
}

}  // namespace
