// "data:" URLs, answered by the http capability from the URL itself. Pure functions; safe for
// concurrent use.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/plugins/http/http_types.h"

namespace framework::plugins::http {

// A 200 answer whose body is the URL's data (base64 or percent-encoded) and whose content-type
// is its media type ("text/plain;charset=US-ASCII" when none is written). Fails with
// "invalid data URL" for a URL without "," or with malformed base64.
std::expected<FetchResponse, std::string> answer_data_url(std::string_view url);

}  // namespace framework::plugins::http
