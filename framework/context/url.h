// Absolute URLs split into their parts, enough to compare origins and to rebuild the text.
// Plain values; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace framework::context {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::string host;    // lower case; empty for URLs without an authority
  std::optional<std::uint16_t> port;  // absent when not written or equal to the scheme's default
  std::string path;    // "/" at least for special schemes
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  static std::expected<Url, std::string> parse(std::string_view text);

  // "scheme://host[:port]"
  std::string origin() const;
  std::string to_string() const;
};

std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace framework::context
