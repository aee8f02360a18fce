// The download of an update: streamed from the network into a scratch file piece by piece, with
// the progress events the page follows. Runs on a transfer worker; the event callbacks run there
// too, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "framework/plugins/http/curl_transfer.h"
#include "framework/system/scratch_file.h"

namespace framework::plugins::updater {

struct DownloadEvents {
  // Once, before any piece: the announced length, or nothing when the server announced none.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For every piece stored, with its length in bytes.
  std::function<void(std::size_t chunk_length)> progress;
  // Once, after the last piece, when the whole body has arrived.
  std::function<void()> finished;
};

// GETs `url` with "Accept: application/octet-stream" and the updater's user-agent, following
// redirects, and appends the body of the 2xx answer to `file`. Fails with
// "Download request failed with status: N" for any other answer, with the scratch file's error
// when it cannot store a piece, or with the transfer's error text.
std::expected<void, std::string> download_update(http::CurlSession& session, const std::string& url,
                                                 system::ScratchFile& file, const DownloadEvents& events,
                                                 const std::atomic<bool>& stopping);

}  // namespace framework::plugins::updater
