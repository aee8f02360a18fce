// Absolute URLs split into their parts, enough to compare origins and to rebuild the text.
// For the special schemes (http, https, ws, wss, ftp, file) the parse gives the one form that a
// client connecting to the URL uses: "\" is a separator, slashes before the authority are
// ignored, the host is lower case with IPv4 addresses in dotted decimal and IPv6 addresses
// compressed, and "." and ".." path segments are removed. Plain values; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace framework::context {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;  // percent-encoded, so that no separator character stays in it
  std::string password;
  std::string host;    // lower case; empty for URLs without an authority
  std::optional<std::uint16_t> port;  // absent when not written or equal to the scheme's default
  std::string path;    // "/" at least for special schemes
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Fails with a reason for text that is no absolute URL, a port out of range, or a host that is
  // empty (special schemes but file), malformed, or holds a character outside printable ASCII or
  // (outside brackets) a ":", which the text could not carry unchanged.
  static std::expected<Url, std::string> parse(std::string_view text);

  // "scheme://host[:port]"
  std::string origin() const;
  // The canonical text: parsing it again gives the same parts.
  std::string to_string() const;
};

std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace framework::context
