// Answers the web view's requests to the application's own origin from the asset table: which
// asset answers a path, with which content type, and the content-security policy sent with a
// page. Stateless: every request is resolved from scratch from immutable data, so any thread may
// call it; the web-view backend calls it on the window's event-loop thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets/assets.h"
#include "framework/serving/content_type.h"
#include "framework/serving/policy.h"

namespace framework::serving {

struct AppRequest {
  std::string method;  // ignored: every method gets the same answer
  std::string url;
};

struct AppResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::vector<std::uint8_t> body;
};

struct ServingContext {
  std::string app_origin;  // scheme and host, no trailing "/", e.g. "http://app.localhost"
  std::optional<std::string> csp;  // the compiled policy text; none: pages get no policy header
  const assets::Assets* assets = nullptr;
};

struct ServedAsset {
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::optional<std::string> csp;  // present for pages only
};

// Fails with "asset not found: " + the path's asset name when not even "/index.html" answers;
// that failure is also logged at error level. Misses on the way are logged at debug level.
std::expected<ServedAsset, std::string> resolve_page_asset(std::string_view path, const ServingContext& context);

// 200 with Access-Control-Allow-Origin, Content-Type and, for a page, Content-Security-Policy;
// 500 with a plain-text body naming the path when resolve_page_asset fails.
AppResponse serve_app_request(const AppRequest& request, const ServingContext& context);

}  // namespace framework::serving
