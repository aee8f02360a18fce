/*
 * Builds each configured endpoint's URL, asks it for a release document over the curl session and
 * decides whether that release is an update. check_feed walks the endpoints in order:
 * fill_endpoint fills the placeholders, and ask_endpoint fetches, with every redirect passing
 * through admit_redirect. The first endpoint that answers with 204 or a valid release ends the
 * walk; failures are logged and the next endpoint is tried. Only after that is the release
 * compared with the running version and its download for the target looked up.
 */
#include "framework/plugins/updater/update_check.h"

#include "framework/base/log.h"
#include "framework/context/url.h"
#include "framework/plugins/app/app_plugin.h"

namespace framework::plugins::updater {
namespace {

constexpr std::string_view k_log_target = "updater";

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A feed that answers over https must not hand the check over to plain http.
std::expected<std::string, std::string> admit_redirect(const std::string& url) {
  // Gives back the URL as the parser writes it. Text that does not parse, or any scheme but https,
  // refuses the redirect.
  auto parsed = context::Url::parse(url);
  if (!parsed || parsed->scheme != "https") return std::unexpected("the feed redirected to `" + url + "`, not https");
  return parsed->to_string();
}

// One endpoint's answer: nothing for 204, the release for a 2xx answer holding one.
std::expected<std::optional<Release>, std::string> ask_endpoint(http::CurlSession& session, const std::string& url,
                                                                const std::atomic<bool>& stopping) {
  http::FetchRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = {{"accept", "application/json"}, {"user-agent", updater_user_agent()}};
  std::atomic<bool> never{false};
  auto response = session.perform(std::move(request), admit_redirect, never, stopping);
  if (!response) return std::unexpected(response.error());
  if (response->status == 204) return std::nullopt;
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("the feed answered with status " + std::to_string(response->status));
  }
  // Parsed without exceptions: a body that is not JSON comes back as a discarded value.
  json document = json::parse(response->body.begin(), response->body.end(), nullptr, false);
  if (document.is_discarded()) return std::unexpected(std::string("the feed's answer is not JSON"));
  auto release = parse_release(document);
  if (!release) return std::unexpected(release.error());
  return std::move(*release);
}

}  // namespace

std::string updater_user_agent() { return "torvi-updater/" + std::string(k_framework_version); }

// Example: "/{{target}}/{{arch}}/{{current_version}}" with target linux-x86_64, arch x86_64 and
// version 1.2.0 becomes "/linux-x86_64/x86_64/1.2.0".
std::expected<std::string, std::string> fill_endpoint(const std::string& endpoint, const FeedQuery& query) {
  std::string text = endpoint;
  replace_all(text, "{{current_version}}", query.current_version.to_string());
  replace_all(text, "{{target}}", query.target);
  replace_all(text, "{{arch}}", query.arch);
  auto url = context::Url::parse(text);
  if (!url) return std::unexpected("invalid updater endpoint `" + text + "`: " + url.error());
  return url->to_string();
}

std::expected<std::optional<AvailableUpdate>, std::string> check_feed(http::CurlSession& session, const FeedQuery& query,
                                                                     const std::atomic<bool>& stopping) {
  std::optional<Release> release;
  bool answered = false;
  for (const auto& endpoint : query.endpoints) {
    auto url = fill_endpoint(endpoint, query);
    // The empty text is overwritten by ask_endpoint whenever the URL was built. Otherwise the
    // URL's error becomes this endpoint's failure.
    std::expected<std::optional<Release>, std::string> asked = std::unexpected(url ? "" : url.error());
    if (url) asked = ask_endpoint(session, *url, stopping);
    // A 204 also counts as an answer, and its empty release still ends the walk.
    if (asked) {
      release = std::move(*asked);
      answered = true;
      break;
    }
    log::warn(k_log_target, "update endpoint `" + endpoint + "` gave no release: " + asked.error());
  }
  if (!answered) return std::unexpected(std::string(k_no_valid_release));
  // Equal versions are no update: a feed offering 1.2.0 to a running 1.2.0 gives nothing, while
  // 1.3.0 goes on to the download lookup.
  if (!release || release->version <= query.current_version) return std::nullopt;
  auto download = release_download(*release, query.target);
  if (!download) return std::unexpected(download.error());
  return AvailableUpdate{std::move(*release), std::move(*download)};
}

}  // namespace framework::plugins::updater
