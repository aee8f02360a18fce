// Which page URLs count as the application's own pages. Plain value; safe for concurrent use.
#pragma once

#include <string>

#include "framework/context/url.h"

namespace framework::ipc {

struct OriginPolicy {
  // The origin the embedded pages are served from, e.g. "torvi://localhost".
  context::Url app_origin;

  // Local only when the URL has exactly the app origin's scheme, host and port, and carries no
  // user name or password. Scheme and host compare as the URL parser folds them (lower case);
  // nothing else is widened: no http(s) twin of the scheme and no "*.localhost" name, which
  // any listener on the machine could serve.
  bool is_local(const std::string& url) const;
};

}  // namespace framework::ipc
