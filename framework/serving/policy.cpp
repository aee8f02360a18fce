/*
 * Parses a content-security-policy text into directives kept in order, lets callers add sources to
 * a directive and renders the map back as a header. add_policy_sources replaces each placeholder
 * in a page with a fresh decimal nonce and adds "'self'", the nonces and the given hashes to one
 * directive. The default nonce source reads eight random bytes from the kernel.
 */
#include "framework/serving/policy.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/base/log.h"
#include "framework/system/error_text.h"

namespace framework::serving {
namespace {

constexpr std::string_view k_log_target = "framework::manager";
constexpr std::string_view k_self = "'self'";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string_view> words(std::string_view piece) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < piece.size()) {
    while (i < piece.size() && is_space(piece[i])) ++i;
    const std::size_t start = i;
    while (i < piece.size() && !is_space(piece[i])) ++i;
    if (i > start) out.push_back(piece.substr(start, i - start));
  }
  return out;
}

}  // namespace

PolicyMap PolicyMap::parse(std::string_view policy) {
  PolicyMap map;
  std::size_t start = 0;
  // The "<=" runs one last piece after the final ";", which is empty and skipped when the policy
  // ends with ";"; an empty policy gives an empty map.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const std::vector<std::string_view> piece = words(policy.substr(start, end - start));
    // A repeated directive replaces the earlier sources but keeps its first position.
    if (!piece.empty()) map.sources(piece.front()).assign(piece.begin() + 1, piece.end());
    start = end + 1;
  }
  return map;
}

const std::vector<std::string>* PolicyMap::find(std::string_view name) const {
  for (const auto& [directive, sources] : directives_) {
    if (directive == name) return &sources;
  }
  return nullptr;
}

std::vector<std::string>& PolicyMap::sources(std::string_view name) {
  for (auto& [directive, sources] : directives_) {
    if (directive == name) return sources;
  }
  // New directives are appended, so header() renders them in first-seen order.
  directives_.emplace_back(std::string(name), std::vector<std::string>{});
  return directives_.back().second;
}

std::string PolicyMap::header() const {
  std::string out;
  for (const auto& [directive, sources] : directives_) {
    if (!out.empty()) out += "; ";
    out += directive;
    for (const std::string& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

std::optional<std::uint64_t> system_nonce() {
  unsigned char bytes[sizeof(std::uint64_t)];
  std::size_t filled = 0;
  // The loop keeps filling after a short read and retries on EINTR, giving up on any other error.
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      log::error(k_log_target, "cannot draw a nonce: " + system::os_error_text(errno));
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(n);
  }
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void add_policy_sources(std::string& page, std::string_view placeholder, PolicyMap& map, std::string_view directive,
                        const std::vector<std::string_view>& hashes) {
  add_policy_sources(page, placeholder, map, directive, hashes, system_nonce);
}

void add_policy_sources(std::string& page, std::string_view placeholder, PolicyMap& map, std::string_view directive,
                        const std::vector<std::string_view>& hashes, const NonceSource& nonce_source) {
  std::vector<std::string> nonces;
  // An empty placeholder would be found at every position, so it is skipped.
  if (!placeholder.empty()) {
    // The search resumes behind each inserted nonce, so a nonce is never itself searched.
    for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
      const std::optional<std::uint64_t> nonce = nonce_source();
      // A failed draw still removes the placeholder, leaving the empty string, and adds no nonce
      // source.
      const std::string text = nonce ? std::to_string(*nonce) : std::string();
      page.replace(at, placeholder.size(), text);
      at += text.size();
      if (nonce) nonces.push_back(text);
    }
  }
  // With nothing to add the directive is not created, so a policy without script-src stays without
  // one.
  if (nonces.empty() && hashes.empty()) return;

  std::vector<std::string>& sources = map.sources(directive);
  // "'self'" is added only once. Two placeholders drawing 5 and 9 give "'self' 'nonce-5'
  // 'nonce-9'" after any existing sources, followed by the hashes.
  if (std::find(sources.begin(), sources.end(), k_self) == sources.end()) sources.emplace_back(k_self);
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (std::string_view hash : hashes) sources.emplace_back(hash);
}

}  // namespace framework::serving
