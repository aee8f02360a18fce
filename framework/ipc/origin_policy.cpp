#include "framework/ipc/origin_policy.h"

#include <algorithm>

namespace framework::ipc {

bool OriginPolicy::is_local(const std::string& text) const {
  auto url = context::Url::parse(text);
  if (!url) return false;
  bool app_scheme = url->scheme == app_origin.scheme ||
                    (app_origin.scheme == "http" && url->scheme == "https") ||
                    (app_origin.scheme == "https" && url->scheme == "http");
  if (app_scheme && url->host == app_origin.host) return true;
  if (start_url && url->scheme == start_url->scheme && url->host == start_url->host && url->port == start_url->port) {
    return true;
  }
  // A protocol served on its own scheme ("<protocol>://localhost/...") or, where the web view
  // cannot register schemes, as "http://<protocol>.localhost/...".
  return std::any_of(custom_protocols.begin(), custom_protocols.end(), [&](const std::string& protocol) {
    if (url->scheme == protocol) return url->host == "localhost";
    return (url->scheme == "http" || url->scheme == "https") && url->host == protocol + ".localhost";
  });
}

}  // namespace framework::ipc
