#include "framework/context/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace framework::context {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<Url, std::string> Url::parse(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  Url url;
  auto colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) {
    return std::unexpected("relative URL without a base");
  }
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  bool special = default_port(url.scheme).has_value() || url.scheme == "file";
  if (rest.starts_with("//") || (special && rest.starts_with("\\\\"))) {
    rest.remove_prefix(2);
    auto end = rest.find_first_of(special ? "/\\" : "/");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto sep = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, sep));
      if (sep != std::string_view::npos) url.password = std::string(userinfo.substr(sep + 1));
    }
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
      auto close = host.find(']');
      if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
      port = host.substr(close + 1);
      host = host.substr(0, close + 1);
      if (!port.empty()) {
        if (port.front() != ':') return std::unexpected("invalid port number");
        port.remove_prefix(1);
      }
    } else if (auto sep = host.rfind(':'); sep != std::string_view::npos) {
      port = host.substr(sep + 1);
      host = host.substr(0, sep);
    }
    if (!port.empty()) {
      unsigned value = 0;
      auto [ptr, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (error != std::errc() || ptr != port.data() + port.size() || value > 65535) {
        return std::unexpected("invalid port number");
      }
      if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
    }
    url.host = lower(host);
    if (url.host.empty() && special && url.scheme != "file") return std::unexpected("empty host");
    if (url.host.find_first_of(" <>^|%") != std::string::npos) return std::unexpected("invalid domain character");
  }
  url.path = std::string(rest);
  if (special) {
    std::replace(url.path.begin(), url.path.end(), '\\', '/');
    if (url.path.empty()) url.path = "/";
  }
  return url;
}

std::string Url::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text;
}

std::string Url::to_string() const {
  std::string text = scheme + ":";
  if (!host.empty() || scheme == "file" || default_port(scheme)) {
    text += "//";
    if (!username.empty() || !password.empty()) {
      text += username;
      if (!password.empty()) text += ":" + password;
      text += "@";
    }
    text += host;
    if (port) text += ":" + std::to_string(*port);
  }
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

}  // namespace framework::context
