// Which page URLs count as the application's own pages. Plain value; safe for concurrent use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/context/url.h"

namespace framework::ipc {

struct OriginPolicy {
  // The origin the embedded pages are served from, e.g. "torvi://localhost".
  context::Url app_origin;
  // Where the window's page starts, when it is not the app origin (a development server).
  std::optional<context::Url> start_url;
  // Custom protocols the application registered (without ":").
  std::vector<std::string> custom_protocols;

  // Local when the URL has the app origin's scheme and host (for an http origin, also over
  // https), or the start URL's scheme, host and port, or a registered custom protocol's scheme.
  bool is_local(const std::string& url) const;
};

}  // namespace framework::ipc
