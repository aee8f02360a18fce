#include "framework/ipc/origin_policy.h"

namespace framework::ipc {

bool OriginPolicy::is_local(const std::string& text) const {
  auto url = context::Url::parse(text);
  if (!url) return false;
  // "torvi://user@localhost" names the same host, but no page of ours is ever addressed so.
  if (!url->username.empty() || !url->password.empty()) return false;
  return url->scheme == app_origin.scheme && url->host == app_origin.host && url->port == app_origin.port;
}

}  // namespace framework::ipc
