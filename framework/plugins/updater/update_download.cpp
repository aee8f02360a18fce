/*
 * Streams an update's body into a scratch file through the session's body sink and reports the
 * started, progress and finished events as it goes. content_length reads the announced size for
 * the started event. download_update builds the GET, wires the sink's callbacks to the file and
 * the events, and picks which failure to report once the transfer returns.
 */
#include "framework/plugins/updater/update_download.h"

#include <charconv>

#include "framework/context/url.h"
#include "framework/plugins/updater/update_check.h"

namespace framework::plugins::updater {
namespace {

// The first content-length header decides. A value with anything but decimal digits, such as "12
// ", gives nothing rather than a partial number.
std::optional<std::uint64_t> content_length(const http::HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> download_update(http::CurlSession& session, const std::string& url,
                                                 system::ScratchFile& file, const DownloadEvents& events,
                                                 const std::atomic<bool>& stopping) {
  auto parsed = context::Url::parse(url);
  if (!parsed) return std::unexpected("the update's address `" + url + "` is no URL: " + parsed.error());

  http::FetchRequest request;
  request.method = "GET";
  request.url = parsed->to_string();
  request.headers = {{"accept", "application/octet-stream"}, {"user-agent", updater_user_agent()}};
  std::string store_error;
  request.body_sink = std::make_shared<http::BodySink>(http::BodySink{
      [&](long, const http::HeaderList& headers) {
        events.started(content_length(headers));
        return true;
      },
      [&](std::span<const std::uint8_t> piece) {
        // A failed append keeps the file's error text and returns false to refuse the piece;
        // progress is reported only for stored pieces.
        if (auto stored = file.append(piece); !stored) {
          store_error = stored.error();
          return false;
        }
        events.progress(piece.size());
        return true;
      }});
  std::atomic<bool> never{false};
  auto response = session.perform(std::move(request), nullptr, never, stopping);
  // A store failure takes precedence over the transfer's own result and status.
  if (!store_error.empty()) return std::unexpected(store_error);
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("Download request failed with status: " + std::to_string(response->status));
  }
  // Finished is sent only for a 2xx answer whose every piece was stored.
  events.finished();
  return {};
}

}  // namespace framework::plugins::updater
