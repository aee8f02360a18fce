// The update check: the feed's endpoints are asked in order for a release document, which is
// compared with the running version. Runs on a transfer worker (it blocks on the network);
// safe for concurrent use with distinct sessions.
#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "framework/context/semver.h"
#include "framework/plugins/http/curl_transfer.h"
#include "framework/plugins/updater/release.h"

namespace framework::plugins::updater {

inline constexpr std::string_view k_no_valid_release = "Could not fetch a valid release JSON from the remote";

// The user-agent of the updater's requests: the capability's name and version.
std::string updater_user_agent();

struct FeedQuery {
  std::vector<std::string> endpoints;  // as configured, placeholders included
  context::SemVer current_version;
  std::string target;  // "linux-x86_64"
  std::string arch;    // "x86_64"
};

// A release newer than the running version, and its download for the query's target.
struct AvailableUpdate {
  Release release;
  ReleaseDownload download;
};

// The endpoint with {{current_version}}, {{target}} and {{arch}} filled in, written out as the
// URL parser reads it; fails for a text that is then no URL.
std::expected<std::string, std::string> fill_endpoint(const std::string& endpoint, const FeedQuery& query);

// For each endpoint in order: a GET with "Accept: application/json"; 204 ends the check with no
// update; another 2xx answer holding a release document is the release; anything else moves on
// to the next endpoint. With no release from any endpoint the check fails with
// k_no_valid_release. A release that is not newer than the running version (pre-release and
// build parts included) is no update; a newer one without a download for the target fails the
// check with release_download's text.
std::expected<std::optional<AvailableUpdate>, std::string> check_feed(http::CurlSession& session, const FeedQuery& query,
                                                                     const std::atomic<bool>& stopping);

}  // namespace framework::plugins::updater
