/*
 * Performs HTTP requests through libcurl. CurlShare builds one share handle whose connection, DNS
 * and TLS session caches are guarded by one mutex per lock kind, and each CurlSession attaches its
 * easy handle to it. perform runs one libcurl transfer per hop: it resets the handle and sets
 * headers, method and callbacks. on_header and on_body then fill an Exchange, or stream a 2xx body
 * to the request's sink, while on_progress aborts the transfer once a cancel flag is set.
 * Redirects are followed by the loop itself: the optional check may rewrite or refuse the target,
 * follow rewrites the request, and the next hop starts.
 */
#include "framework/plugins/http/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "framework/base/ascii.h"
#include "framework/context/url.h"

namespace framework::plugins::http {

const char k_user_agent[] = "torvi-http/1.0";

namespace {

// Returned both when a flag is set before a hop and when one is set by the time a transfer ends.
constexpr char k_cancelled[] = "Request cancelled";
// A server's announced length only sizes the first allocation; a lying server cannot make it huge.
constexpr std::size_t k_max_reserve = 64u << 20;

void global_init() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time, even when shares and sessions are created on
  // several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The trailing side also drops CR and LF, because libcurl hands each header line over with its
  // line ending.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

struct CancelFlags {
  const std::atomic<bool>* request;
  const std::atomic<bool>* pool;
  // True when either the request's own flag or the pool-wide flag is set.
  bool raised() const { return request->load(std::memory_order_relaxed) || pool->load(std::memory_order_relaxed); }
};

// Per-hop state shared by the header, body and progress callbacks through their user pointer.
struct Exchange {
  CancelFlags cancelled;
  FetchResponse response;
  std::string reason;
  CURL* easy = nullptr;
  BodySink* sink = nullptr;
  bool head_done = false;  // the current answer's head is complete
  bool streaming = false;  // its body goes to the sink
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  // Returning a count other than the bytes offered makes libcurl abort the transfer. perform then
  // sees the flag and reports cancellation.
  if (exchange->cancelled.raised()) return 0;
  if (exchange->streaming) {
    // A sink that refuses a piece aborts the transfer the same way.
    bool taken = exchange->sink->piece({reinterpret_cast<const std::uint8_t*>(data), size * count});
    return taken ? size * count : 0;
  }
  auto& body = exchange->response.body;
  body.insert(body.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // A status line starts a new answer. The reason is the text after the second space: "HTTP/1.1
  // 404 Not Found\r\n" gives "Not Found", while "HTTP/2 200\r\n" has no second space and gives "".
  if (line.starts_with("HTTP/")) {
    // A new answer (after an interim 100 or a redirect) replaces what came before.
    exchange->response.headers.clear();
    exchange->response.body.clear();
    exchange->head_done = false;
    exchange->streaming = false;
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    exchange->reason = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
    return size * count;
  }
  // The first blank line of each answer ends its head. Only a 2xx answer with a sink switches to
  // streaming, so redirect and error bodies are buffered in response.body.
  if ((line == "\r\n" || line == "\n") && !exchange->head_done) {
    exchange->head_done = true;
    long status = 0;
    curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &status);
    if (exchange->sink != nullptr && status >= 200 && status < 300) {
      exchange->streaming = true;
      // A sink that rejects the head aborts the transfer before any body arrives.
      if (!exchange->sink->head(status, exchange->response.headers)) return 0;
    }
    return size * count;
  }
  auto colon = line.find(':');
  // A line without a colon is skipped rather than stored as a header.
  if (colon == std::string_view::npos) return size * count;
  std::string name = ascii::lowered(trim(line.substr(0, colon)));
  std::string value = trim(line.substr(colon + 1));
  if (name == "content-length") {
    char* end = nullptr;
    unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    // Only a buffered body reserves space, and only when strtoull read at least one digit.
    if (end != value.c_str() && exchange->sink == nullptr) {
      exchange->response.body.reserve(std::min<std::size_t>(length, k_max_reserve));
    }
  }
  exchange->response.headers.emplace_back(std::move(name), std::move(value));
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer, so a cancel takes effect during long waits
  // and not only when data arrives.
  return static_cast<Exchange*>(user)->cancelled.raised() ? 1 : 0;
}

struct HeaderSlist {
  curl_slist* list = nullptr;
  ~HeaderSlist() { curl_slist_free_all(list); }
  // On failure curl_slist_append returns null and leaves the old list intact, so the list is kept
  // and freed by the destructor.
  bool append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

bool has_header(const HeaderList& headers, std::string_view name) {
  // Names are compared exactly, with case significant.
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; });
}

void drop_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& header) { return header.first == name; });
}

// The request as the next hop of a redirect sends it: 303 (and 301/302 after a POST) turn into
// a bodiless GET; credentials never travel to another origin.
void follow(FetchRequest& request, long status, const std::string& location) {
  // Example: a POST answered by 302 becomes a bodiless GET, a PUT answered by 302 keeps its method
  // and body, a HEAD answered by 303 stays HEAD, and 307 and 308 never change the method.
  bool to_get = status == 303 ? request.method != "HEAD" : (status == 301 || status == 302) && request.method == "POST";
  if (to_get) {
    request.method = "GET";
    request.body.clear();
    request.has_body = false;
    drop_header(request.headers, "content-length");
    drop_header(request.headers, "content-type");
  }
  auto from = context::Url::parse(request.url);
  auto to = context::Url::parse(location);
  // If either URL fails to parse, it is treated as a change of origin, and the credential headers
  // are dropped.
  if (!from || !to || from->origin() != to->origin()) {
    for (auto name : {"authorization", "cookie", "proxy-authorization"}) drop_header(request.headers, name);
  }
  request.url = location;
}

}  // namespace

struct CurlShare::Locks {
  // One mutex per libcurl lock kind, indexed by the lock kind value.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

namespace {
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  // The access mode is ignored: shared and exclusive access both take the same mutex.
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}
}  // namespace

// The mutexes are held through a pointer, so the address handed to libcurl as user data stays
// fixed for the share's whole life.
CurlShare::CurlShare() : share_(nullptr), locks_(std::make_unique<Locks>()) {
  global_init();
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(share, CURLSHOPT_USERDATA, &locks_->mutexes);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  share_ = share;
}

CurlShare::~CurlShare() { curl_share_cleanup(static_cast<CURLSH*>(share_)); }

CurlSession::CurlSession(const CurlShare& share) : easy_(nullptr), share_(share) {
  global_init();
  // The handle may be null if initialisation failed; perform checks for that before using it.
  easy_ = curl_easy_init();
}

CurlSession::~CurlSession() { curl_easy_cleanup(static_cast<CURL*>(easy_)); }

std::expected<FetchResponse, std::string> CurlSession::perform(FetchRequest request,
                                                               const RedirectCheck& check_redirect,
                                                               const std::atomic<bool>& cancelled,
                                                               const std::atomic<bool>& stopping) {
  CURL* easy = static_cast<CURL*>(easy_);
  if (easy == nullptr) return std::unexpected("error sending request for url (" + request.url + "): no curl handle");
  // Empty variables are ignored. The values are applied again on every hop, because the reset
  // clears them.
  const char* ca_file = std::getenv("SSL_CERT_FILE");
  const char* ca_dir = std::getenv("SSL_CERT_DIR");

  const CancelFlags flags{&cancelled, &stopping};
  // hop counts the redirects already followed. With max_redirections of 0, the first redirect
  // answer is returned as it is.
  for (long hop = 0;; ++hop) {
    if (flags.raised()) return std::unexpected(k_cancelled);
    // Reset keeps the handle's live connections; the share keeps everyone else's.
    curl_easy_reset(easy);
    // A fresh Exchange per hop keeps a redirect's headers and body out of the next answer.
    Exchange exchange{flags, {}, {}, easy, request.body_sink.get()};
    char error_buffer[CURL_ERROR_SIZE] = {};
    HeaderSlist headers;
    for (const auto& [name, value] : request.headers) {
      // "name;" is libcurl's way to send a header with an empty value.
      if (!headers.append(value.empty() ? name + ";" : name + ": " + value)) {
        return std::unexpected("error sending request for url (" + request.url + "): out of memory");
      }
    }
    // libcurl would otherwise wait for "100 Continue" before large bodies.
    if (!has_header(request.headers, "expect")) headers.append("Expect:");
    // Nor may it invent a form content type for a body the page sent without one.
    if (!has_header(request.headers, "content-type")) headers.append("Content-Type:");

    // Attaching the share on every hop lets connections, DNS results and TLS sessions be reused
    // across sessions.
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.handle());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL stops libcurl from using signals for timeouts, which a multi-threaded program
    // needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    // Automatic following stays off so every hop passes check_redirect and the rewrite rules in
    // follow.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (ca_file != nullptr && ca_file[0] != '\0') curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file);
    if (ca_dir != nullptr && ca_dir[0] != '\0') curl_easy_setopt(easy, CURLOPT_CAPATH, ca_dir);
    if (request.connect_timeout_ms) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, *request.connect_timeout_ms);

    // HEAD asks for no body, and a bodiless GET uses the plain GET mode. Every other method is
    // sent as a custom request, and a body or a POST sets explicit post fields.
    if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !request.has_body) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (request.has_body || request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // An empty body is still passed as "" with size 0, so libcurl does not look for the body
        // elsewhere. The body is not copied, so it must outlive the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
      }
    }

    CURLcode code = curl_easy_perform(easy);
    // Cancellation is tested before the result code, so a transfer aborted by a callback is
    // reported as cancelled rather than as a curl error.
    if (flags.raised()) return std::unexpected(k_cancelled);
    if (code != CURLE_OK) {
      std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
      return std::unexpected("error sending request for url (" + request.url + "): " + detail);
    }

    FetchResponse& response = exchange.response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective != nullptr ? effective : request.url;
    std::string_view known = reason_phrase(response.status);
    // A known phrase for the status takes precedence; the server's own reason is used only when
    // none is known.
    response.status_text = known.empty() ? exchange.reason : std::string(known);

    char* location = nullptr;
    bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                    response.status == 307 || response.status == 308;
    // CURLINFO_REDIRECT_URL is the Location resolved against the current URL. Without one, the
    // redirect answer is returned as the response.
    if (redirect && hop < request.max_redirections &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      std::string next = location;
      if (check_redirect) {
        auto admitted = check_redirect(next);
        // The check may refuse the target, ending the request with its error, or hand back a
        // different URL to use.
        if (!admitted) return std::unexpected(admitted.error());
        next = std::move(*admitted);
      }
      follow(request, response.status, next);
      continue;
    }
    // The response is a reference into the Exchange, so it is moved out explicitly.
    return std::move(response);
  }
}

}  // namespace framework::plugins::http
