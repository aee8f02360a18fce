// Parses fuzzed URLs and URL patterns: serialising a parsed URL and parsing the text again must
// give the same parts and the same text (so a check made on one form holds for the other), a
// pattern must judge both forms alike, and a wildcard host label must stand for at least one
// character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/context/url.h"
#include "framework/scope/url_pattern.h"

namespace {

using framework::context::Url;
using framework::scope::UrlPattern;

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s: [%s] [%s]\n", what, a.c_str(), b.c_str());
  std::abort();
}

bool same_parts(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern_text = input.ConsumeRandomLengthString(128);
  // Only host characters, so that the pattern's host is exactly "*." + domain.
  std::string domain;
  for (char c : input.ConsumeRandomLengthString(32)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') domain += c;
  }
  const std::string url_text = input.ConsumeRemainingBytesAsString();

  const auto url = Url::parse(url_text);
  if (!url) return 0;
  const std::string text = url->to_string();
  const auto again = Url::parse(text);
  if (!again) fail("a serialised URL does not parse", url_text, text);
  if (!same_parts(*url, *again)) fail("a serialised URL parses to other parts", url_text, text);
  if (again->to_string() != text) fail("serialising is not idempotent", text, again->to_string());

  if (const auto pattern = UrlPattern::compile(pattern_text)) {
    if (pattern->matches(*url) != pattern->matches(*again)) fail("a pattern judges the forms apart", pattern_text, text);
  }
  if (const auto wildcard = UrlPattern::compile(url->scheme + "://*." + domain); wildcard && wildcard->matches(*url)) {
    if (url->host.size() < domain.size() + 2 || !url->host.ends_with("." + domain)) {
      fail("a wildcard label matched nothing or another domain", url->host, domain);
    }
  }
  return 0;
}
