// Runs fuzzed request URLs through the HTTP capability's check with the launcher's own allow
// list. For every admitted URL, the text that is fetched (the parsed URL serialised again) must
// name the admitted host, both for our parser and for the HTTP client's own, and must itself be
// admitted.
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "context/acl/launcher_acl.h"
#include "framework/base/ascii.h"
#include "framework/scope/http_scope.h"

namespace {

using framework::context::Url;
using framework::scope::HttpScopeEntry;
using framework::scope::ScopeLists;

constexpr std::uint64_t k_fetch_scope = 1;

const ScopeLists<HttpScopeEntry>& launcher_scope() {
  static const ScopeLists<HttpScopeEntry> lists = [] {
    const auto acl = context::build_resolved_acl();
    const framework::system::PathResolver paths("torvilauncher");
    const framework::scope::ScopeContext scope_context{paths};
    ScopeLists<HttpScopeEntry> out;
    for (const auto& value : acl.command_scopes.at(k_fetch_scope).allow) {
      auto entry = HttpScopeEntry::from_json(value, scope_context);
      if (!entry) std::abort();
      out.allow.push_back(std::move(*entry));
    }
    return out;
  }();
  return lists;
}

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s: [%s] [%s]\n", what, a.c_str(), b.c_str());
  std::abort();
}

// The host as libcurl reads `text`; empty when it refuses the URL (it is then never fetched).
std::string client_host(const std::string& text) {
  CURLU* handle = curl_url();
  std::string host;
  char* part = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  }
  curl_url_cleanup(handle);
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const ScopeLists<HttpScopeEntry> none;
  const auto admitted = framework::scope::check_http_url(url, launcher_scope(), none);
  if (!admitted || admitted->scheme == "data") return 0;

  const std::string fetched = admitted->to_string();
  const auto reparsed = Url::parse(fetched);
  if (!reparsed) fail("the fetched text does not parse", url, fetched);
  if (reparsed->host != admitted->host) fail("the fetched text names another host", admitted->host, fetched);
  if (!framework::scope::check_http_url(fetched, launcher_scope(), none)) fail("the fetched text is refused", url, fetched);
  const std::string client = client_host(fetched);
  if (!client.empty() && framework::ascii::lowered(client) != admitted->host) {
    fail("the HTTP client reads another host", admitted->host, client);
  }
  return 0;
}
