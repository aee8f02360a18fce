// One HTTP exchange on libcurl: a worker's reusable handle, the request sent, redirects
// followed by hand so that every new address passes the caller's scope check, and the whole
// answer collected. Each CurlSession belongs to one worker thread; the connection cache is
// shared by all sessions of one CurlShare (safe for concurrent use).
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "framework/plugins/http/http_types.h"

namespace framework::plugins::http {

// Connections, DNS answers and TLS sessions shared by the workers, so a page's sequence of
// requests to one server reuses one connection whichever worker runs them.
class CurlShare {
 public:
  CurlShare();
  ~CurlShare();
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;
  void* handle() const { return share_; }

 private:
  void* share_;
  struct Locks;
  std::unique_ptr<Locks> locks_;
};

// Admits or refuses the address a redirect leads to: gives the text to fetch (the address in the
// form the check judged it), or fails with the refusal text.
using RedirectCheck = std::function<std::expected<std::string, std::string>(const std::string& url)>;

class CurlSession {
 public:
  explicit CurlSession(const CurlShare& share);
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // Runs the exchange to its end; `request.url` goes to libcurl as it is, so it must be the text
  // the caller's scope check admitted. Fails with "Request cancelled" once `cancelled` or `stopping`
  // is set, or with a text naming the URL and libcurl's reason.
  std::expected<FetchResponse, std::string> perform(FetchRequest request, const RedirectCheck& check_redirect,
                                                    const std::atomic<bool>& cancelled,
                                                    const std::atomic<bool>& stopping);

 private:
  void* easy_;
  const CurlShare& share_;
};

// The User-Agent that requests carry unless the page sets its own.
extern const char k_user_agent[];

}  // namespace framework::plugins::http
