// The values of one HTTP exchange as the http capability carries them between the page, the
// main thread and its transfer workers. Plain values; safe to move between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace framework::plugins::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Takes a successful (2xx) answer's body piece by piece instead of FetchResponse::body, for
// bodies too large to hold. `head` runs once, when the final answer's status and headers are
// known and before any of its body; `piece` runs for each piece. Either may return false to
// abort the exchange. Both run on the transfer's thread.
struct BodySink {
  std::function<bool(long status, const HeaderList& headers)> head;
  std::function<bool(std::span<const std::uint8_t> piece)> piece;
};

struct FetchRequest {
  std::string method;  // upper case
  std::string url;
  HeaderList headers;  // names in lower case, the added ones included
  std::vector<std::uint8_t> body;
  bool has_body = false;
  std::optional<long> connect_timeout_ms;
  long max_redirections = 20;
  std::shared_ptr<BodySink> body_sink;  // none: the body is collected in FetchResponse::body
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
