// The values of one HTTP exchange as the http capability carries them between the page, the
// main thread and its transfer workers. Plain values; safe to move between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::plugins::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method;  // upper case
  std::string url;
  HeaderList headers;  // names in lower case, the added ones included
  std::vector<std::uint8_t> body;
  bool has_body = false;
  std::optional<long> connect_timeout_ms;
  long max_redirections = 20;
};

struct FetchResponse {
  long status = 0;
  std::string status_text;
  std::string url;     // after redirects
  HeaderList headers;  // names in lower case, in the order received
  std::vector<std::uint8_t> body;
};

// The standard reason phrase of a status code, or "" for an unknown code.
std::string_view reason_phrase(long status);

}  // namespace framework::plugins::http
