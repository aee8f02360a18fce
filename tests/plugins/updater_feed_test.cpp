// The update check against a feed on a loopback server: which answers mean an update, which mean
// none, which fail, and what goes on the wire.
#include <gtest/gtest.h>

#include "framework/plugins/updater/release.h"
#include "framework/plugins/updater/update_check.h"
#include "tests/support/loopback_http_server.h"

namespace {

using framework::json;
using framework::context::SemVer;
using framework::plugins::updater::check_feed;
using framework::plugins::updater::FeedQuery;
using framework::plugins::updater::k_no_valid_release;
using torvi::testing::LoopbackHttpServer;

// Builds the feed text used by every passing case: the given version with fixed notes and date,
// plus two platform entries, so the checks can tell the linux-x86_64 url and signature from the
// Windows ones.
std::string release(const std::string& version) {
  return json{{"version", version},
              {"notes", "Faster start"},
              {"pub_date", "2025-05-01T10:00:00Z"},
              {"platforms",
               {{"linux-x86_64", {{"url", "https://example.com/torvilauncher"}, {"signature", "c2ln"}}},
                {"windows-x86_64", {{"url", "https://example.com/setup.msi"}, {"signature", "d2lu"}}}}}}
      .dump();
}

class FeedCheck : public ::testing::Test {
 protected:
  // Endpoints become the loopback server's full addresses, kept in the order given. The current
  // version is 1.1.1, so an offered version decides an update only by comparison with it. The
  // target and arch are what fill_endpoint puts in place of {{target}} and {{arch}}.
  FeedQuery query(std::vector<std::string> paths) {
    FeedQuery query{{}, SemVer::parse("1.1.1").value(), "linux-x86_64", "x86_64"};
    for (const auto& path : paths) query.endpoints.push_back(server.url(path));
    return query;
  }

  LoopbackHttpServer server;
  // share is declared before session because session is built from it, and members are constructed
  // in declaration order.
  framework::plugins::http::CurlShare share;
  framework::plugins::http::CurlSession session{share};
  // Never set in these tests, so no check is cut short.
  std::atomic<bool> stopping{false};
};

TEST_F(FeedCheck, TheOfferedVersionDecides) {
  struct Case {
    const char* offered;  // nullptr: the feed answers 204
    bool update;
  };
  // Against the current 1.1.1, a pre-release of it (1.1.1-beta) and anything lower are no update.
  // 2.0.0-rc.1 is newer despite its pre-release tag. The test expects 1.1.1+build.5 to count as
  // newer than 1.1.1, while 0.9.9+build.9 stays older.
  const Case cases[] = {{nullptr, false},       {"1.1.1", false}, {"1.1.1-beta", false},   {"1.0.9", false},
                        {"0.9.9+build.9", false}, {"1.1.2", true},  {"1.2.0", true},       {"1.1.1+build.5", true},
                        {"2.0.0-rc.1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered ? c.offered : "204");
    // Each offered version gets its own path, so an earlier case's document cannot answer a later
    // one.
    std::string path = "/status/204";
    if (c.offered) {
      path = std::string("/feed-") + c.offered;
      server.serve_bytes(path, release(c.offered));
    }
    auto found = check_feed(session, query({path}), stopping);
    // The result has two layers: the outer one fails with a text, and the inner one is empty when
    // nothing newer is offered.
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->has_value(), c.update);
    if (c.update) {
      EXPECT_EQ((*found)->release.version.to_string(), c.offered);
      EXPECT_EQ((*found)->release.notes, "Faster start");
      EXPECT_EQ((*found)->release.pub_date, "2025-05-01T10:00:00Z");
      // raw keeps the whole parsed feed document, compared here with the same text parsed again.
      EXPECT_EQ((*found)->release.raw, json::parse(release(c.offered)));
      EXPECT_EQ((*found)->download.url, "https://example.com/torvilauncher");
      EXPECT_EQ((*found)->download.signature, "c2ln");
    }
  }
}

TEST_F(FeedCheck, AFeedWithoutAReleaseFailsWithTheFeedText) {
  // Each body fails for its own reason, yet every one ends in the single text k_no_valid_release,
  // so callers cannot tell them apart.
  const std::pair<const char*, std::string> documents[] = {
      {"not JSON", "{\"version\": \"1.1.2\""},
      {"not an object", "[\"1.1.2\"]"},
      {"no version", "{\"notes\": \"x\"}"},
      {"a version that is no semantic version", "{\"version\": \"v1.1.2\"}"},
      {"notes that are no text", "{\"version\": \"1.1.2\", \"notes\": 5}"},
      {"an empty answer", ""},
  };
  for (const auto& [what, body] : documents) {
    SCOPED_TRACE(what);
    server.serve_bytes("/bad.json", body);
    auto found = check_feed(session, query({"/bad.json"}), stopping);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), k_no_valid_release);
  }
  // Answers other than 2xx, an address nobody listens on, and a redirect from the feed to a
  // plain-http address.
  for (const char* path : {"/status/500", "/status/404", "/status/304", "/missing.json"}) {
    SCOPED_TRACE(path);
    // A 304 fails the check just as 500 and 404 do, and so does /missing.json, a path the server
    // was never told to serve.
    auto found = check_feed(session, query({path}), stopping);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), k_no_valid_release);
  }
  // A connection refused on loopback port 9 ends in the same text as a bad answer.
  FeedQuery unreachable{{"http://127.0.0.1:9/feed.json"}, SemVer::parse("1.1.1").value(), "linux-x86_64", "x86_64"};
  EXPECT_EQ(check_feed(session, unreachable, stopping).error(), k_no_valid_release);

  // The redirect's target does serve a newer release, so a check that followed it would succeed;
  // the failure shows the redirect was not followed.
  server.serve_bytes("/feed.json", release("1.1.2"));
  auto before = server.requests().size();
  auto redirected = check_feed(session, query({"/redirect?to=" + server.url("/feed.json")}), stopping);
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error(), k_no_valid_release);
  // The server's request log accumulates across checks, so counting from before shows that only
  // the /redirect request arrived.
  EXPECT_EQ(server.requests().size(), before + 1) << "the plain-http address was asked";
}

TEST_F(FeedCheck, EndpointsAreAskedInOrderWithTheUpdatersHeaders) {
  server.serve_bytes("/second.json", release("1.1.2"));
  server.serve_bytes("/third.json", release("9.0.0"));
  // The 503 is passed over and the next endpoint is asked. The second answers 1.1.2 and the check
  // stops there, even though the third offers 9.0.0, so the first valid release wins, not the
  // highest.
  auto found = check_feed(session, query({"/status/503", "/second.json", "/third.json"}), stopping);
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->release.version.to_string(), "1.1.2");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/status/503");
  EXPECT_EQ(requests[1].target, "/second.json");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("accept"), "application/json");
    // Every request, including the one answered with 503, carries the same method and headers.
    EXPECT_EQ(request.header("user-agent"), "torvi-updater/1.0.0");
  }
  // A 204 ends the check: later endpoints are not asked.
  auto none = check_feed(session, query({"/status/204", "/third.json"}), stopping);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // The log's last entry being the 204 request shows that /third.json was not asked.
  EXPECT_EQ(server.requests().back().target, "/status/204");
}

TEST_F(FeedCheck, TheDownloadIsTheEntryOfThisTarget) {
  struct Case {
    const char* what;
    json document;
    std::string url_or_error;
  };
  const json entry = {{"url", "https://example.com/linux"}, {"signature", "bGlu"}};
  // A release whose download cannot be picked fails with its own text, not k_no_valid_release.
  // When both are present, the platform's entry is used over a top-level url and signature.
  const Case cases[] = {
      {"the platform's entry", {{"version", "1.1.2"}, {"platforms", {{"linux-x86_64", entry}}}}, "https://example.com/linux"},
      {"top-level url and signature", {{"version", "1.1.2"}, {"url", "https://example.com/top"}, {"signature", "dG9w"}},
       "https://example.com/top"},
      {"platforms before the top level",
       {{"version", "1.1.2"}, {"url", "https://example.com/top"}, {"signature", "dG9w"}, {"platforms", {{"linux-x86_64", entry}}}},
       "https://example.com/linux"},
      {"no entry for this platform",
       {{"version", "1.1.2"}, {"platforms", {{"windows-x86_64", entry}}}},
       "the platform `linux-x86_64` is not among the release's `platforms`"},
      {"an entry without a signature",
       {{"version", "1.1.2"}, {"platforms", {{"linux-x86_64", {{"url", "https://example.com/linux"}}}}}},
       "the release has no `signature` text for the platform `linux-x86_64`"},
      {"neither platforms nor a top-level url", {{"version", "1.1.2"}, {"signature", "dG9w"}},
       "the release has no `url` text at its top level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.serve_bytes("/feed.json", c.document.dump());
    auto found = check_feed(session, query({"/feed.json"}), stopping);
    // Expected values are told apart by prefix: a url means the check must succeed with that
    // download, and anything else is the exact error text.
    if (c.url_or_error.starts_with("https://")) {
      ASSERT_TRUE(found.has_value()) << found.error();
      EXPECT_EQ((*found)->download.url, c.url_or_error);
    } else {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error(), c.url_or_error);
    }
  }
  // Without a newer version the missing download does not matter.
  server.serve_bytes("/feed.json", json{{"version", "1.1.1"}}.dump());
  // 1.1.1 equals the current version, so a document with neither url nor platforms still gives a
  // successful check without an update.
  EXPECT_TRUE(check_feed(session, query({"/feed.json"}), stopping).has_value());
}

TEST(FeedEndpoint, PlaceholdersAreFilledAndTheTargetNamesThisPlatform) {
  // This assertion ties the test to builds for Linux on x86_64.
  EXPECT_EQ(framework::plugins::updater::current_target(), "linux-x86_64");
  FeedQuery query{{}, SemVer::parse("1.1.1-beta+7").value(), "linux-x86_64", "x86_64"};
  auto filled = framework::plugins::updater::fill_endpoint(
      "https://api.example.com/v1/{{target}}/{{arch}}?current={{current_version}}&t={{target}}", query);
  ASSERT_TRUE(filled.has_value()) << filled.error();
  EXPECT_EQ(*filled, "https://api.example.com/v1/linux-x86_64/x86_64?current=1.1.1-beta+7&t=linux-x86_64");
  // An endpoint without placeholders comes back unchanged.
  EXPECT_EQ(framework::plugins::updater::fill_endpoint("https://api.example.com/v1/launcher-latest", query).value(),
            "https://api.example.com/v1/launcher-latest");
}

}  // namespace
