// The streamed download of an update: the events in order with exact byte counts, the bytes
// stored whole, and the failures.
#include <gtest/gtest.h>


#include "framework/plugins/updater/update_download.h"
#include "tests/plugins/updater_test_support.h"
#include "tests/support/loopback_http_server.h"

namespace {

using framework::plugins::updater::download_update;
using framework::plugins::updater::DownloadEvents;
using framework::system::ScratchFile;
using torvi::testing::LoopbackHttpServer;

struct Event {
  std::string kind;
  std::optional<std::uint64_t> value;
};

class UpdateDownload : public ::testing::Test {
 protected:
  // Each callback appends to events, so the test sees the calls in the order they were made.
  // Started carries the announced length, Progress one piece's byte count, and Finished nothing.
  DownloadEvents recorder() {
    return {[this](std::optional<std::uint64_t> length) { events.push_back({"Started", length}); },
            [this](std::size_t piece) { events.push_back({"Progress", piece}); },
            [this] { events.push_back({"Finished", std::nullopt}); }};
  }

  // Reads the whole scratch file back from offset 0; a short or failed read fails the test through
  // the EXPECT.
  std::string stored(const ScratchFile& file) {
    std::string bytes(file.size(), '\0');
    auto got = file.read_at(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(got.value_or(0), bytes.size());
    return bytes;
  }

  LoopbackHttpServer server;
  framework::plugins::http::CurlShare share;
  framework::plugins::http::CurlSession session{share};
  std::atomic<bool> stopping{false};
  std::vector<Event> events;
  // value() throws if no scratch file can be created, which fails the fixture before any test
  // runs.
  ScratchFile file = ScratchFile::create().value();
};

TEST_F(UpdateDownload, ThreeMebibytesArriveWithTheirEventsInOrder) {
  // 3 × 1024 × 1024 = 3,145,728 bytes of random data generated from a fixed seed.
  const std::string content = torvi::testing::random_bytes(3 * 1024 * 1024, 99);
  server.serve_bytes("/torvilauncher", content);

  auto downloaded = download_update(session, server.url("/torvilauncher"), file, recorder(), stopping);
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error();

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, "Started");
  EXPECT_EQ(events.front().value, content.size());
  EXPECT_EQ(events.back().kind, "Finished");
  std::uint64_t sum = 0;
  // Every event between the first and the last must be a Progress with a positive count. Together
  // the counts must equal the length Started announced.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].kind, "Progress") << i;
    ASSERT_GT(*events[i].value, 0u);
    sum += *events[i].value;
  }
  EXPECT_EQ(sum, content.size());
  // Streamed in pieces, not handed over whole at the end.
  EXPECT_GT(events.size(), 10u);
  EXPECT_TRUE(stored(file) == content);

  auto request = server.requests().back();
  EXPECT_EQ(request.header("accept"), "application/octet-stream");
  EXPECT_EQ(request.header("user-agent"), "torvi-updater/1.0.0");
}

TEST_F(UpdateDownload, RedirectsAreFollowedToTheBytes) {
  server.serve_bytes("/real", "new launcher");
  // The final address travels as a query to the redirect route. Started still reports 12, the
  // length of "new launcher", and three events means exactly one Progress.
  auto downloaded = download_update(session, server.url("/redirect?to=" + server.url("/real")), file, recorder(), stopping);
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
  EXPECT_EQ(stored(file), "new launcher");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].value, 12u);
}

TEST_F(UpdateDownload, FailuresSendNoFinishedEvent) {
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {server.url("/status/404"), "Download request failed with status: 404"},
      {server.url("/status/500"), "Download request failed with status: 500"},
      {"not a url", "the update's address `not a url` is no URL"},
      {"http://127.0.0.1:9/update", "error sending request for url (http://127.0.0.1:9/update): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    events.clear();
    auto downloaded = download_update(session, c.url, file, recorder(), stopping);
    ASSERT_FALSE(downloaded.has_value());
    // Only the prefix is compared, since the transport's own message follows the colon.
    EXPECT_TRUE(downloaded.error().starts_with(c.error)) << downloaded.error();
    // Started or Progress may have been sent before the failure, but never Finished.
    for (const auto& event : events) EXPECT_NE(event.kind, "Finished");
  }
  // The file is still empty after every case, so the 404 and 500 answers' bodies were not written
  // to it.
  EXPECT_EQ(file.size(), 0u) << "an error answer's body was stored";
}

}  // namespace
