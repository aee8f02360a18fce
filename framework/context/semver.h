// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order.
// Plain values; safe for concurrent use.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace framework::context {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // empty: none
  std::string build;  // empty: none; takes no part in the order

  static std::expected<SemVer, std::string> parse(std::string_view text);
  std::string to_string() const;

  // Precedence order: a pre-release sorts below its release; identifiers compare numerically
  // when both are numeric, otherwise as ASCII; build metadata is ignored.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace framework::context
