/*
 * Carries out the page's fetch in steps that share one PendingFetch, kept in the app's resource
 * table under the id that `fetch` returns. `fetch` validates the client config and checks the URL
 * against the command and global HTTP scopes. It then answers a data URL at once or hands the
 * exchange to a TransferPool worker, whose result is posted back to the main thread and stored by
 * `complete`. `fetch_send` answers at once if the result is stored, or parks its responder for
 * `complete`. That answer carries a second id for the body bytes, which `fetch_read_body` takes
 * out; `fetch_cancel` removes the entry and raises its `cancelled` flag.
 */
#include "framework/plugins/http/http_plugin.h"

#include <cctype>

#include "framework/base/ascii.h"
#include "framework/acl/command_authority.h"
#include "framework/context/url.h"
#include "framework/plugins/common/arguments.h"
#include "framework/plugins/http/data_url.h"
#include "framework/plugins/http/transfer_pool.h"
#include "framework/runtime/app_handle.h"
#include "framework/scope/http_scope.h"

namespace framework::plugins {
namespace {

using http::FetchRequest;
using http::FetchResponse;
using FetchResult = std::expected<FetchResponse, std::string>;

// Enough for a page that fetches a few things at once; transfers beyond that wait their turn.
constexpr std::size_t k_transfer_workers = 4;

// One request from `fetch` until `fetch_send` has answered. Everything but `cancelled` is used
// on the main thread only.
struct PendingFetch {
  // Set by fetch_cancel on the main thread and read by the worker through perform, hence atomic.
  std::atomic<bool> cancelled{false};
  // The resource id this entry is stored under; send_answer uses it to remove the entry.
  std::uint32_t rid = 0;
  bool done = false;
  // An error with empty text until complete replaces it; only read once `done` is true.
  FetchResult result = std::unexpected(std::string());
  // The responder of a fetch_send that came before the result; at most one, as a second fetch_send
  // is refused.
  std::shared_ptr<ipc::Responder> waiting;
};

std::string invalid_rid(std::uint32_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

// Removes the entry first, so one rid is answered only once. On success the body moves into a new
// ipc::Bytes resource whose id goes out as "rid". Header values, status text and URL pass through
// lossy_utf8 because they need not be valid UTF-8.
void send_answer(runtime::AppHandle& app, PendingFetch& pending, ipc::Responder& responder) {
  app.resources().take<PendingFetch>(pending.rid);
  if (!pending.result) {
    responder.reject(pending.result.error());
    return;
  }
  FetchResponse& response = *pending.result;
  json headers = json::array();
  for (const auto& [name, value] : response.headers) headers.push_back(json::array({name, lossy_utf8(value)}));
  auto body_rid = app.resources().add(std::make_shared<ipc::Bytes>(std::move(response.body)));
  responder.resolve(json{{"status", response.status},
                         {"statusText", lossy_utf8(response.status_text)},
                         {"url", lossy_utf8(response.url)},
                         {"headers", std::move(headers)},
                         {"rid", body_rid}});
}

// Runs on the main thread. If a fetch_send is already waiting, it is answered now; otherwise the
// result stays for the next fetch_send.
void complete(runtime::AppHandle& app, PendingFetch& pending, FetchResult result) {
  pending.done = true;
  pending.result = std::move(result);
  if (pending.waiting) {
    // Moving the responder out clears `waiting` before the answer goes out.
    auto responder = std::move(pending.waiting);
    send_answer(app, pending, *responder);
  }
}

// True only for a non-empty run of letters, digits and HTTP token signs. It guards both methods
// and header names.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!(ascii::is_alnum(static_cast<char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

bool is_header_value(std::string_view text) {
  // The three-character view keeps the NUL in the set; a plain literal would end at it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// An exact comparison suffices because page header names are lowered on reading and added names
// are written in lower case.
bool has_header(const http::HeaderList& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (header.first == name) return true;
  }
  return false;
}

std::string config_error(const ipc::Invoke& invoke, const std::string& detail) {
  return ipc::invalid_args_text("clientConfig", invoke.command, detail);
}

std::expected<FetchRequest, std::string> read_client_config(const ipc::Invoke& invoke) {
  auto config = ipc::argument(invoke, "clientConfig");
  if (!config) return std::unexpected(config.error());
  const json& object = **config;
  if (!object.is_object()) {
    return std::unexpected(config_error(invoke, "invalid type: " + ipc::describe_json_value(object) + ", expected a map"));
  }
  FetchRequest request;
  const json* method = optional_member(&object, "method");
  // A missing method means GET. A method that is not a string becomes "", which the token check
  // refuses; "post" passes as "POST".
  request.method = method == nullptr ? "GET" : method->is_string() ? method->get<std::string>() : "";
  request.method = ascii::uppered(request.method);
  if (!is_token(request.method)) return std::unexpected(config_error(invoke, "invalid HTTP method"));

  const json* url = optional_member(&object, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(config_error(invoke, "missing field `url`"));
  request.url = url->get<std::string>();

  if (const json* headers = optional_member(&object, "headers")) {
    if (!headers->is_array()) return std::unexpected(config_error(invoke, "`headers` must be a list of pairs"));
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return std::unexpected(config_error(invoke, "`headers` must be a list of pairs"));
      }
      std::string name = ascii::lowered(pair[0].get<std::string>());
      std::string value = pair[1].get<std::string>();
      // A line break in a header would let the page write headers (or a request) of its own.
      if (!is_token(name) || !is_header_value(value)) {
        // The refusal names the header as the page wrote it, before lowering.
        return std::unexpected("invalid header `" + lossy_utf8(pair[0].get<std::string>()) + "`");
      }
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  if (const json* data = optional_member(&object, "data")) {
    auto bytes = bytes_value(invoke, "clientConfig", *data);
    if (!bytes) return std::unexpected(bytes.error());
    request.body = std::move(*bytes);
    // Empty data counts as no body, so an empty POST or PUT gets "content-length: 0" in
    // add_host_headers.
    request.has_body = !request.body.empty();
  }
  if (const json* timeout = optional_member(&object, "connectTimeout")) {
    // Accepted from 0 up to 1L << 31 milliseconds.
    auto ms = integer_value(invoke, "clientConfig", *timeout, 0, 1L << 31, "a time-out in milliseconds");
    if (!ms) return std::unexpected(ms.error());
    request.connect_timeout_ms = static_cast<long>(*ms);
  }
  if (const json* redirects = optional_member(&object, "maxRedirections")) {
    auto count = integer_value(invoke, "clientConfig", *redirects, 0, 1000, "a number of redirections");
    if (!count) return std::unexpected(count.error());
    request.max_redirections = static_cast<long>(*count);
  }
  return request;
}

// What the host adds to the page's headers on the wire.
void add_host_headers(FetchRequest& request, const std::string& page_url) {
  // Each header is added only when the page has not set it, so the page's own value wins.
  if (!has_header(request.headers, "user-agent")) request.headers.emplace_back("user-agent", http::k_user_agent);
  if (!has_header(request.headers, "origin")) {
    auto page = context::Url::parse(page_url);
    // The page's origin is added only when the page URL parses and has a host.
    if (page && !page->host.empty()) request.headers.emplace_back("origin", page->origin());
  }
  // A range of a compressed answer would not be the range of the file.
  if (has_header(request.headers, "range") && !has_header(request.headers, "accept-encoding")) {
    request.headers.emplace_back("accept-encoding", "identity");
  }
  if ((request.method == "POST" || request.method == "PUT") && !request.has_body &&
      !has_header(request.headers, "content-length")) {
    request.headers.emplace_back("content-length", "0");
  }
}

struct HttpScopes {
  scope::ScopeLists<scope::HttpScopeEntry> command;
  scope::ScopeLists<scope::HttpScopeEntry> global;
};

// Without an authority both lists stay empty; otherwise a failure to read either list fails the
// fetch with its text.
std::expected<HttpScopes, std::string> read_scopes(runtime::AppHandle& app, const ipc::Invoke& invoke) {
  HttpScopes scopes;
  if (const acl::CommandAuthority* authority = app.context().authority.get()) {
    auto command = authority->command_scope<scope::HttpScopeEntry>(invoke.acl);
    if (!command) return std::unexpected(command.error());
    auto global = authority->global_scope<scope::HttpScopeEntry>("http");
    if (!global) return std::unexpected(global.error());
    scopes.command = std::move(*command);
    scopes.global = std::move(*global);
  }
  return scopes;
}

class HttpPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "http"; }

  // Returns false only for a command it does not know. fetch is answered here; the other commands
  // answer on their own, and fetch_send may answer later.
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override {
    if (invoke.command == "fetch") {
      auto rid = fetch(app, invoke);
      if (rid) {
        invoke.responder->resolve(json(*rid));
      } else {
        invoke.responder->reject(rid.error());
      }
    } else if (invoke.command == "fetch_send") {
      fetch_send(app, invoke);
    } else if (invoke.command == "fetch_read_body") {
      fetch_read_body(app, invoke);
    } else if (invoke.command == "fetch_cancel") {
      fetch_cancel(app, invoke);
    } else {
      return false;
    }
    return true;
  }

 private:
  // Config, scopes and URL are all checked before anything is stored, so a refused fetch leaves no
  // resource behind.
  std::expected<std::uint32_t, std::string> fetch(runtime::AppHandle& app, ipc::Invoke& invoke) {
    auto request = read_client_config(invoke);
    if (!request) return std::unexpected(request.error());
    auto scopes = read_scopes(app, invoke);
    if (!scopes) return std::unexpected(scopes.error());
    auto admitted = scope::check_http_url(request->url, scopes->command, scopes->global);
    if (!admitted) return std::unexpected(admitted.error());

    auto pending = std::make_shared<PendingFetch>();
    // Stored before the data branch, because complete and send_answer find and remove the entry by
    // this id.
    pending->rid = app.resources().add(pending);
    if (admitted->scheme == "data") {
      // Done before returning, so the first fetch_send is answered at once.
      complete(app, *pending, http::answer_data_url(request->url));
      return pending->rid;
    }
    // libcurl reads some texts differently from our parse ("\" is no separator to it), so it gets
    // the URL that the scopes judged, written out again.
    request->url = admitted->to_string();
    add_host_headers(*request, invoke.url);
    // The workers are started on the first network fetch only.
    if (!pool_) pool_ = std::make_unique<http::TransferPool>(k_transfer_workers);
    // Every address a redirect leads to passes the same check as the first one.
    http::RedirectCheck check = [scopes = std::move(*scopes)](const std::string& url)
        -> std::expected<std::string, std::string> {
      auto admitted = scope::check_http_url(url, scopes.command, scopes.global);
      if (!admitted) return std::unexpected(admitted.error());
      return admitted->to_string();
    };
    // The job holds its own reference to `pending`, so the entry outlives its removal by
    // fetch_cancel or send_answer. The scopes are copied into `check`, so redirect checks on the
    // worker touch no main-thread state.
    pool_->submit([&app, pending, request = std::move(*request), check = std::move(check)](
                      http::CurlSession& session, const std::atomic<bool>& stopping) mutable {
      FetchResult result = session.perform(std::move(request), check, pending->cancelled, stopping);
      // While the pool is being destroyed, the result is dropped and nothing is posted to the main
      // thread.
      if (stopping) return;
      // complete must run on the main thread, since every field but `cancelled` belongs to it.
      app.post_to_main([&app, pending, result = std::move(result)]() mutable {
        complete(app, *pending, std::move(result));
      });
    });
    return pending->rid;
  }

  void fetch_send(runtime::AppHandle& app, ipc::Invoke& invoke) {
    auto rid = read_u32_argument(invoke, "rid");
    // Each step that fails answers the page with a rejection and returns at once.
    if (!rid) return invoke.responder->reject(rid.error());
    auto pending = app.resources().get<PendingFetch>(*rid);
    if (!pending) return invoke.responder->reject(invalid_rid(*rid));
    if (pending->waiting) return invoke.responder->reject("the request " + std::to_string(*rid) + " is already being sent");
    // The result is already stored, so the answer goes out now; otherwise the responder waits for
    // complete.
    if (pending->done) return send_answer(app, *pending, *invoke.responder);
    pending->waiting = invoke.responder;
  }

  void fetch_read_body(runtime::AppHandle& app, ipc::Invoke& invoke) {
    auto rid = read_u32_argument(invoke, "rid");
    if (!rid) return invoke.responder->reject(rid.error());
    // Taking the bytes out means a second read with the same rid is refused.
    auto body = app.resources().take<ipc::Bytes>(*rid);
    if (!body) return invoke.responder->reject(invalid_rid(*rid));
    invoke.responder->resolve(ipc::InvokeResponse(std::move(*body)));
  }

  void fetch_cancel(runtime::AppHandle& app, ipc::Invoke& invoke) {
    auto rid = read_u32_argument(invoke, "rid");
    if (!rid) return invoke.responder->reject(rid.error());
    // A waiting fetch_send is answered "Request cancelled" when the worker stops.
    auto pending = app.resources().take<PendingFetch>(*rid);
    if (!pending) return invoke.responder->reject(invalid_rid(*rid));
    // The entry has already left the table. A later fetch_send with this rid is refused, and the
    // worker sees the flag through perform.
    pending->cancelled = true;
    invoke.responder->resolve(json(nullptr));
  }

  // Declared last: destroyed first, so no worker runs once the rest is gone.
  std::unique_ptr<http::TransferPool> pool_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(); }

}  // namespace framework::plugins
