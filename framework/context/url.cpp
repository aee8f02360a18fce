#include "framework/context/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "framework/base/ascii.h"

namespace framework::context {
namespace {

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !ascii::is_alpha(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return ascii::is_alnum(c) || c == '+' || c == '-' || c == '.';
  });
}

bool is_special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escaped so that a name or password cannot end the userinfo early or pass for another part.
std::string encode_userinfo(std::string_view text) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  constexpr std::string_view k_reserved = "\"#<>?`{}/:;=@[\\]^|";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || k_reserved.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += k_hex[c >> 4];
      out += k_hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One part of an IPv4 address as resolvers read it: decimal, "0x" hexadecimal or "0" octal.
// Values above 32 bits saturate (they are refused either way).
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                                    std::uint64_t{1} << 32);
  }
  return value;
}

// A host whose last label is a number names an IPv4 address ("127.1", "0x7f.0.0.1",
// "2130706433"), never a domain: resolvers read it so.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> labels = split(host, '.');
  if (labels.back().empty()) {
    if (labels.size() == 1) return false;
    labels.pop_back();
  }
  std::string_view last = labels.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return ascii::is_digit(c); })) {
    return true;
  }
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  last.remove_prefix(2);
  return std::all_of(last.begin(), last.end(), [](char c) { return ascii::is_hex_digit(c); });
}

std::expected<std::string, std::string> dotted_ipv4(std::string_view host) {
  constexpr char k_invalid[] = "invalid IPv4 address";
  std::vector<std::string_view> parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(k_invalid);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return std::unexpected(k_invalid);
    numbers.push_back(*number);
  }
  // Every part but the last is one byte; the last fills the remaining bytes.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(k_invalid);
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::unexpected(k_invalid);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::expected<std::string, std::string> compressed_ipv6(std::string_view host) {
  constexpr char k_invalid[] = "invalid IPv6 address";
  if (host.size() < 2 || host.back() != ']') return std::unexpected(k_invalid);
  const std::string inner(host.substr(1, host.size() - 2));
  if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return std::unexpected(k_invalid);
  in6_addr address{};
  if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return std::unexpected(k_invalid);
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, &address, text, sizeof text) == nullptr) return std::unexpected(k_invalid);
  return std::string("[") + text + "]";
}

// The host of a special URL as a client connects to it. A character that a client might read
// differently (a separator, or a byte that name lookup would map) makes the URL invalid.
std::expected<std::string, std::string> special_host(std::string_view host) {
  if (host.starts_with('[')) return compressed_ipv6(host);
  constexpr std::string_view k_forbidden = "#%/:<>?@[\\]^|";
  for (unsigned char c : host) {
    if (c <= 0x20 || c >= 0x7F || k_forbidden.find(static_cast<char>(c)) != std::string_view::npos) {
      return std::unexpected("invalid domain character");
    }
  }
  std::string lowered = ascii::lowered(host);
  if (!lowered.empty() && ends_in_number(lowered)) return dotted_ipv4(lowered);
  return lowered;
}

bool is_single_dot(std::string_view segment) { return segment == "." || ascii::lowered(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  const std::string text = ascii::lowered(segment);
  return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// "." drops out and ".." takes the segment before it along, as a client does before sending the
// path; a path that ended in either keeps its final "/".
std::string remove_dot_segments(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::vector<std::string_view> segments = split(path, '/');
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    if (is_double_dot(segments[i])) {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (is_single_dot(segments[i])) {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segments[i]);
    }
  }
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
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
  url.scheme = ascii::lowered(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  const bool special = is_special(url.scheme);
  bool has_authority = false;
  if (special && url.scheme != "file") {
    // Clients take "http:host", "http:/host" and "http:\\\host" all for "http://host".
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.starts_with("//") || (special && rest.starts_with("\\\\"))) {
    rest.remove_prefix(2);
    has_authority = true;
  }
  if (has_authority) {
    auto end = rest.find_first_of(special ? "/\\" : "/");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto sep = userinfo.find(':');
      url.username = encode_userinfo(userinfo.substr(0, sep));
      if (sep != std::string_view::npos) url.password = encode_userinfo(userinfo.substr(sep + 1));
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
    if (special) {
      auto canonical = special_host(host);
      if (!canonical) return std::unexpected(canonical.error());
      url.host = std::move(*canonical);
    } else {
      url.host = ascii::lowered(host);
      // A ":" outside brackets would pass for the port's separator when the text is read again,
      // and blanks or control characters at its end would be trimmed away.
      const std::string_view forbidden = url.host.starts_with('[') ? "<>^|%" : ":<>^|%";
      const bool control = std::any_of(url.host.begin(), url.host.end(),
                                       [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
      if (control || url.host.find_first_of(forbidden) != std::string::npos) {
        return std::unexpected("invalid domain character");
      }
    }
    if (url.host.empty() && special && url.scheme != "file") return std::unexpected("empty host");
  }
  url.path = std::string(rest);
  if (special) {
    std::replace(url.path.begin(), url.path.end(), '\\', '/');
    url.path = remove_dot_segments(url.path);
  }
  return url;
}

std::string Url::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text.append(":").append(std::to_string(*port));
  return text;
}

std::string Url::to_string() const {
  std::string text = scheme + ":";
  // Only an authority puts "//" after the scheme, and a parsed path starts with "//" only behind
  // one, so an authority with an empty host ("x:////p") or with credentials and no host
  // ("x://u@/p") is written out too: leaving it away would make the path or the name the host.
  const bool has_authority = !host.empty() || !username.empty() || !password.empty() || port.has_value() ||
                             path.starts_with("//") || scheme == "file" || default_port(scheme);
  if (has_authority) {
    text += "//";
    if (!username.empty() || !password.empty()) {
      text += username;
      if (!password.empty()) text += ":" + password;
      text += "@";
    }
    text += host;
    if (port) text.append(":").append(std::to_string(*port));
  }
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

}  // namespace framework::context
