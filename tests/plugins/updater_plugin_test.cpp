// The update capability as the page drives it, on the production road: the launcher's own
// context and grants, its compiled feed address reached over https through the test world
// (tests/support/tls), keys and signatures made by the minisign tool now. Only the key is the
// test's own, and the launcher that gets replaced is a file in a scratch folder.
#include <gtest/gtest.h>


#include "context/app/generated_context.h"
#include "context/build_settings.h"
#include "framework/ipc/channel_store.h"
#include "framework/plugins/updater/update_check.h"
#include "framework/plugins/updater/updater_plugin.h"
#include "framework/plugins/updater/updater_settings.h"
#include "tests/plugins/updater_test_support.h"
#include "tests/support/fake_app.h"
#include "tests/support/tls/tls_world.h"

namespace {

namespace fs = std::filesystem;
using framework::json;
using torvi::testing::Answer;
using torvi::testing::base64_of;
using torvi::testing::bytes_of_base64;
using torvi::testing::FakeApp;
using torvi::testing::MinisignKeyPair;
using torvi::testing::read_file;
using torvi::testing::ScratchFolder;
using torvi::testing::TlsWorld;
using torvi::testing::write_file;

// The channel id passed as `onEvent`. The ChannelStore is process-wide, so TearDown takes this
// channel's events and one test's events never reach the next.
constexpr std::uint32_t k_channel = 41;
// The form a page sends, "__CHANNEL__:41"; ArgumentsThatNameNoUpdate shows that a suffix that is
// not a number is refused.
const std::string k_on_event = "__CHANNEL__:" + std::to_string(k_channel);

// Random bytes that a launcher's first bytes identify as a program.
std::string random_launcher(std::size_t size, unsigned seed) {
  // Overwrites the first four pseudo-random bytes in place, so the result keeps exactly `size`
  // bytes, and the same seed always gives the same launcher.
  return torvi::testing::random_bytes(size, seed).replace(0, 4, "\x7f" "ELF");
}

// A signature file, given as base64, with one line replaced.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  // The signature file is decoded, split on newlines, has one line swapped and is encoded again,
  // so the updater gets it in the same form as a feed's `signature`.
  std::string text = bytes_of_base64(signature);
  std::vector<std::string> lines;
  // Only text ended by a newline becomes a line; `lines.at` throws when `index` is past the last
  // one.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.at(index) = line;
  std::string out;
  // Each line is written back with its newline, so the untouched lines stay byte for byte as
  // minisign wrote them.
  for (const auto& each : lines) out += each + "\n";
  return base64_of(out);
}

// Each test gets a new scratch folder, an https feed for the compiled API host and an updater
// plugin initialised from the launcher's generated context. Members are built in declaration
// order. `folder` comes first because the paths, the key and the plugin all live in it, and it is
// destroyed last.
class UpdaterOnTheFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both folders must exist before the feed handler is pointed at `feed` and before `installed`
    // is written into `bin`.
    fs::create_directories(feed);
    fs::create_directories(bin);
    // The world answers for k_apiHost, and its feed handler is given the `feed` folder that
    // `offer` and the tests fill.
    auto started = TlsWorld::start(std::string(TORVI_SOURCE_DIR) + "/tests/plugins/updater_feed_handler.py:UpdateFeed",
                                   {context::settings::k_apiHost}, {"folder=" + feed.string()});
    // A fatal assertion ends SetUp, and gtest then skips the test body, so no test runs without a
    // world.
    ASSERT_TRUE(started) << started.error();
    world = std::move(*started);
    // expect_untouched compares against this exact text, so a refused update is seen to leave the
    // launcher as it was.
    write_file(installed, "the launcher that runs now");
    auto context = context::build_generated_context();
    // The test key replaces the compiled one before the settings are copied. `settings` and the
    // app's context therefore agree, and only updates signed by `key` verify.
    context.config.plugins.at("updater")["pubkey"] = key.pubkey();
    settings = context.config.plugins.at("updater");
    // `app` is an optional so it can be built here from the moved context, after the key is set;
    // `context` is not used again.
    app.emplace(std::move(context));
    // The plugin was made with `installed` as the file it replaces, so every install lands in the
    // scratch folder.
    ASSERT_TRUE(plugin->initialize(*app, settings).has_value());
  }

  void TearDown() override { framework::ipc::ChannelStore::instance().take(k_channel); }

  // The feed offers `version`, whose download is `bytes` with `signature` (signed by our key
  // when empty).
  void offer(const std::string& version, const std::string& bytes, std::string signature = "") {
    // The download and its signature are written before feed.json, and the signature is made over
    // the file on disk, so it matches the bytes the feed serves.
    write_file(feed / "update", bytes);
    if (signature.empty()) signature = key.sign(feed / "update");
    // Only a linux-x86_64 entry is offered, and its url names the same host as the feed, so the
    // download goes through the same test world.
    json document = {{"version", version},
                     {"notes", "Faster start-up"},
                     {"pub_date", "2025-06-01T12:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", "https://" + std::string(context::settings::k_apiHost) + "/downloads/update"},
                         {"signature", signature}}}}}};
    write_file(feed / "feed.json", document.dump());
  }

  // For an unknown command app->call gives nothing; the EXPECT records it and the caller carries
  // on with a default Answer.
  Answer call(const std::string& command, json args = json::object()) {
    auto answer = app->call(*plugin, command, std::move(args));
    EXPECT_TRUE(answer.has_value()) << command << " is no command of the updater";
    return answer.value_or(Answer{});
  }

  // Starts download_and_install of the update that check found, without waiting.
  std::shared_ptr<std::optional<Answer>> start_download_and_install(std::uint32_t rid) {
    // The answer is shared so the app can fill it later. It stays empty when the install ends by
    // restarting the launcher, which is how a success shows.
    auto answer = std::make_shared<std::optional<Answer>>();
    app->start(*plugin, app->make_invoke(*plugin, "download_and_install", json{{"onEvent", k_on_event}, {"rid", rid}}),
               answer);
    return answer;
  }

  // Gives the `rid` from check, or 0 when the check failed or answered null because nothing newer
  // is offered.
  std::uint32_t checked_rid() {
    auto checked = call("check");
    EXPECT_TRUE(checked.ok) << checked.error();
    return checked.ok && checked.json_value().is_object() ? checked.json_value()["rid"].get<std::uint32_t>() : 0;
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(installed), "the launcher that runs now");
    // The count of 1 is the launcher itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1) << "a temporary file is left";
    EXPECT_EQ(app->restarts, 0);
  }

  ScratchFolder folder;
  fs::path feed = folder / "feed";
  fs::path bin = folder / "bin";
  fs::path installed = bin / "torvilauncher";
  MinisignKeyPair key{folder.path(), "maker"};
  std::unique_ptr<TlsWorld> world;
  json settings;
  std::optional<FakeApp> app;
  // Made before SetUp runs and from `installed`, which is why `installed` is declared above it.
  std::unique_ptr<framework::runtime::Plugin> plugin = framework::plugins::make_updater_plugin(installed);
};

// Each case sets the feed, starts check without waiting and pumps the main loop until the answer
// arrives. The running launcher is 1.1.1, so the table expects a pre-release of it to be older and
// a build suffix to count as newer.
TEST_F(UpdaterOnTheFeed, CheckAnswersWhetherTheFeedOffersANewerLauncher) {
  struct Case {
    const char* offered;  // nullptr: the feed answers with `status` and no body
    int status;
    bool update;
  };
  const Case cases[] = {{nullptr, 204, false},        {"1.1.1", 200, false}, {"1.1.1-beta", 200, false},
                        {"1.1.2", 200, true},         {"1.2.0", 200, true},  {"1.1.1+build.5", 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered ? c.offered : "204");
    // Clears the previous case's status so each case sees only its own answer.
    fs::remove(feed / "feed-status");
    if (c.offered) {
      // The download bytes are never read by check; see the request check below.
      offer(c.offered, "unused");
    } else {
      write_file(feed / "feed-status", std::to_string(c.status));
    }
    auto answer = std::make_shared<std::optional<Answer>>();
    app->start(*plugin, app->make_invoke(*plugin, "check", json::object()), answer);
    // The check runs on a worker: its answer waits for the main loop to take it.
    EXPECT_FALSE(answer->has_value());
    // pump_until runs the main loop until the answer arrives, and fails if it never does.
    ASSERT_TRUE(app->pump_until([&] { return answer->has_value(); }));
    ASSERT_TRUE((*answer)->ok) << (*answer)->error();
    const json& metadata = (*answer)->json_value();
    if (!c.update) {
      // Nothing newer, or a 204 with no body, is a null answer, not an error.
      EXPECT_TRUE(metadata.is_null()) << metadata.dump();
      continue;
    }
    EXPECT_TRUE(metadata["rid"].is_number_unsigned());
    EXPECT_EQ(metadata["available"], true);
    EXPECT_EQ(metadata["currentVersion"], "1.1.1");
    EXPECT_EQ(metadata["version"], c.offered);
    EXPECT_EQ(metadata["date"], "2025-06-01T12:00:00Z");
    EXPECT_EQ(metadata["body"], "Faster start-up");
    // rawJson is the whole feed document, parsed, not only the fields copied above.
    EXPECT_EQ(metadata["rawJson"], json::parse(read_file(feed / "feed.json")));
  }
  // The compiled address, reached by its name through the proxy, and nothing else.
  for (const auto& request : world->requests()) {
    // This holds for every request the world saw across all six cases, so check never asked for
    // the download path.
    EXPECT_EQ(request["path"], "/v1/launcher-latest");
    EXPECT_EQ(request["host"], context::settings::k_apiHost);
  }
}

TEST_F(UpdaterOnTheFeed, AFeedWithoutAValidReleaseFailsTheCheck) {
  // The JSON is cut off after `platforms`, so the feed cannot be parsed.
  write_file(feed / "feed.json", "{\"version\": \"1.1.2\", \"platforms\": ");
  EXPECT_EQ(call("check").error(), framework::plugins::updater::k_no_valid_release);
  // A 500 status replaces the answer; both kinds of bad feed give the same error text.
  write_file(feed / "feed-status", "500");
  EXPECT_EQ(call("check").error(), framework::plugins::updater::k_no_valid_release);
}

TEST_F(UpdaterOnTheFeed, ThreeMebibytesAreVerifiedInstalledAndTheLauncherRestarts) {
  // 3 * 1024 * 1024 = 3,145,728 bytes, the value the Started event must carry as contentLength.
  const std::string update = random_launcher(3 * 1024 * 1024, 5);
  offer("1.1.2", update);
  auto rid = checked_rid();
  auto answer = start_download_and_install(rid);
  // While it runs, nothing else may download or install.
  EXPECT_EQ(call("download_and_install", {{"onEvent", k_on_event}, {"rid", rid}}).error(),
            framework::plugins::k_updater_busy);
  // A success never answers the call: the launcher restarts instead. The loop waits for either
  // one, and the next line tells them apart.
  ASSERT_TRUE(app->pump_until([&] { return app->restarts > 0 || answer->has_value(); }));
  ASSERT_FALSE(answer->has_value()) << "the call was answered: " << (*answer)->error();
  EXPECT_EQ(app->restarts, 1);
  EXPECT_TRUE(read_file(installed) == update);
  // The new launcher must be executable by everyone and writable only by its owner.
  EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);

  // The events as the page receives them: in order, Started with the length, the pieces adding
  // up to the whole, Finished last.
  json events = framework::ipc::ChannelStore::instance().take(k_channel);
  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  // `index` counts from 0 with no gap, so no event was lost or reordered.
  for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i]["index"], i);
  EXPECT_EQ(events.front()["message"], json({{"event", "Started"}, {"data", {{"contentLength", update.size()}}}}));
  EXPECT_EQ(events.back()["message"], json({{"event", "Finished"}}));
  std::uint64_t sum = 0;
  // Every event between the first and the last must be Progress, and their chunkLength values must
  // add up to 3,145,728.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["message"]["event"], "Progress");
    sum += events[i]["message"]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, update.size());
}

TEST_F(UpdaterOnTheFeed, DownloadThenInstall) {
  const std::string update = random_launcher(100'000, 6);
  offer("1.2.0", update);
  auto rid = checked_rid();
  // Install before any download is refused, even with an rid that check issued.
  EXPECT_EQ(call("install", {{"rid", rid}}).error(), framework::plugins::k_updater_not_downloaded);
  auto downloaded = call("download", {{"onEvent", k_on_event}, {"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.error();
  // Download answers null and installs nothing; the next line checks that the launcher is still
  // the old one.
  EXPECT_TRUE(downloaded.json_value().is_null());
  EXPECT_EQ(read_file(installed), "the launcher that runs now") << "download alone installed";
  // The feed may change now: what is installed is what was verified.
  write_file(feed / "update", "\x7f" "ELF something else");
  auto answer = std::make_shared<std::optional<Answer>>();
  // Started without waiting, like download_and_install, because a success answers with a restart.
  app->start(*plugin, app->make_invoke(*plugin, "install", json{{"rid", rid}}), answer);
  ASSERT_TRUE(app->pump_until([&] { return app->restarts > 0 || answer->has_value(); }));
  EXPECT_EQ(app->restarts, 1);
  // The installed bytes are the 100,000 that were downloaded and verified, not the file now on the
  // feed.
  EXPECT_TRUE(read_file(installed) == update);
}

TEST_F(UpdaterOnTheFeed, ATamperedUpdateInstallsNothing) {
  const std::string update = random_launcher(200'000, 7);
  // The good signature is made over a copy outside the feed, because `offer` rewrites feed/update
  // for every case.
  write_file(folder / "signed", update);
  const std::string good = key.sign(folder / "signed");
  std::string flipped = update;
  // XOR with 0x10 flips one bit of byte 150,000 of 200,000; the case still offers `good`.
  flipped[150'000] = static_cast<char>(flipped[150'000] ^ 0x10);
  // A second key pair makes valid minisign signatures, but with a key the updater was never given.
  MinisignKeyPair other(folder.path(), "other");
  // The decoded signature line: algorithm (2 bytes), key id (8), signature (64).
  std::string signature_bytes = [&] {
    std::string text = bytes_of_base64(good);
    // The second line of the signature file is itself base64, so it is decoded again to reach the
    // raw fields.
    auto start = text.find('\n') + 1;
    return bytes_of_base64(text.substr(start, text.find('\n', start) - start));
  }();
  std::string wrong_id = signature_bytes;
  // Byte 3 lies inside the key id (bytes 2 to 9), so one flipped bit names another key while the
  // signature bytes stay the same.
  wrong_id[3] = static_cast<char>(wrong_id[3] ^ 0x01);
  std::string relabelled = signature_bytes;
  // Byte 1 is the second algorithm byte; changing it makes the signature claim the other form, as
  // its case name says.
  relabelled[1] = 'd';
  struct Case {
    const char* what;
    std::string bytes;
    std::string signature;
    const char* error;
  };
  // The last case drops 8 base64 characters, so the file no longer parses; its error is matched
  // only up to the reason's prefix.
  const Case cases[] = {
      {"a flipped byte in the file", flipped, good, "the signature does not match the file"},
      {"a signature by another key", update, other.sign(folder / "signed"), "the signature was made by another key"},
      {"a wrong key id", update, with_line(good, 1, base64_of(wrong_id)), "the signature was made by another key"},
      {"a tampered trusted comment", update, with_line(good, 2, "trusted comment: timestamp:1\tfile:other"),
       "the trusted comment does not match its signature"},
      {"a prehashed signature read as a legacy one", update, with_line(good, 1, base64_of(relabelled)),
       "the signature does not match the file"},
      {"a truncated signature", update, good.substr(0, good.size() - 8), "The update cannot be verified: invalid signature: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case offers a fresh feed and checks again, so every attempt gets its own rid.
    offer("1.1.2", c.bytes, c.signature);
    // Called synchronously, because a refusal answers before any restart could happen.
    auto answer = call("download_and_install", {{"onEvent", k_on_event}, {"rid", checked_rid()}});
    ASSERT_FALSE(answer.ok);
    // Matched as a substring, since the reason sits inside a longer error text.
    EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
    expect_untouched();
  }
  // The refusals freed the updater: a good update installs.
  offer("1.1.2", update, good);
  // Started without waiting, since a success shows as a restart, not an answer.
  auto answer = start_download_and_install(checked_rid());
  ASSERT_TRUE(app->pump_until([&] { return app->restarts > 0 || answer->has_value(); }));
  EXPECT_EQ(app->restarts, 1);
}

TEST_F(UpdaterOnTheFeed, ArgumentsThatNameNoUpdate) {
  offer("1.1.2", random_launcher(1000, 8));
  auto rid = checked_rid();
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // In order: no rid, an rid check never issued, an onEvent that is not a numbered channel, no
  // onEvent, and an rid given as text.
  const Case cases[] = {
      {"download_and_install", {{"onEvent", k_on_event}}, "invalid args `rid` for command `download_and_install`: "},
      {"download_and_install", {{"onEvent", k_on_event}, {"rid", 9999}}, "resource id 9999 is invalid"},
      {"download", {{"onEvent", "__CHANNEL__:x"}, {"rid", rid}},
       "invalid args `onEvent` for command `download`: expected a channel, got string \"__CHANNEL__:x\""},
      {"download", {{"rid", rid}}, "invalid args `onEvent` for command `download`: "},
      {"install", {{"rid", "1"}}, "invalid args `rid` for command `install`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok);
    // Prefixes only, since argument errors carry the parser's own detail after the colon.
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
  }
  // None of the refused calls touched the launcher or left a file.
  expect_untouched();
}

// Each case initializes a new plugin made without a launcher path; an empty `error` means the
// settings are accepted.
TEST(UpdaterSettings, AreCheckedWhenTheAppIsBuilt) {
  struct Case {
    json settings;
    std::string error;  // empty: accepted
  };
  // Templated endpoints pass as written and pubkey is optional. Null, missing or empty endpoints
  // give one error, one non-https endpoint among good ones fails them all, and a pubkey that is
  // not a string is refused.
  const Case cases[] = {
      {json{{"endpoints", {"https://api.example.com/v1/latest"}}, {"pubkey", "a2V5"}}, ""},
      {json{{"endpoints", {"https://api.example.com/v1/{{target}}/{{current_version}}"}}}, ""},
      {nullptr, "Updater does not have any endpoints set."},
      {json{{"pubkey", "a2V5"}}, "Updater does not have any endpoints set."},
      {json{{"endpoints", json::array()}}, "Updater does not have any endpoints set."},
      {json{{"endpoints", {"http://api.example.com/v1/latest"}}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {json{{"endpoints", {"https://ok.example.com/", "ftp://x.example.com/"}}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {json{{"endpoints", {"https://api.example.com/"}}, {"pubkey", 5}}, "the updater public key must be a text"},
  };
  FakeApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    auto plugin = framework::plugins::make_updater_plugin();
    auto initialized = plugin->initialize(app, c.settings);
    if (c.error.empty()) {
      EXPECT_TRUE(initialized.has_value());
    } else {
      ASSERT_FALSE(initialized.has_value());
      EXPECT_EQ(initialized.error(), c.error);
    }
  }
  // Parsing alone keeps the endpoints and pubkey of the first accepted case exactly as written.
  auto parsed = framework::plugins::parse_updater_settings(cases[0].settings);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->endpoints, std::vector<std::string>{"https://api.example.com/v1/latest"});
  EXPECT_EQ(parsed->pubkey, "a2V5");
}

}  // namespace
