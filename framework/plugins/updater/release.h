// The release document of an update feed and what the updater reads from it: the offered
// version, the notes and date, and the download with its signature for one target. Plain values
// and functions; safe for concurrent use.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/context/semver.h"

namespace framework::plugins::updater {

// Where the update for one target lies and the base64 of its minisign signature file.
struct ReleaseDownload {
  std::string url;
  std::string signature;
};

struct Release {
  context::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  json raw;  // the whole document as the feed sent it
};

// Reads a release document: an object with `version` (a semantic version) and optional `notes`
// and `pub_date` texts. Fails with a text naming the first member that is wrong.
std::expected<Release, std::string> parse_release(const json& document);

// The download for `target` ("linux-x86_64"): the entry of that name under `platforms` when the
// document has `platforms`, otherwise its top-level `url` and `signature`. Fails with a text
// naming what is missing.
std::expected<ReleaseDownload, std::string> release_download(const Release& release, std::string_view target);

// The name feeds use for the platform this program runs on: the platform, "-" and the
// processor architecture ("linux-x86_64").
std::string current_target();

}  // namespace framework::plugins::updater
