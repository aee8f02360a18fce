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
  std::string build;  // empty: none

  static std::expected<SemVer, std::string> parse(std::string_view text);
  std::string to_string() const;

  // A total order: major, minor and patch; then the pre-release part (a pre-release sorts below
  // its release); then the build part (a version without one sorts first). Identifiers compare
  // numerically when both are numeric, otherwise as ASCII, numeric ones below the others.
  // Update feeds rely on the build part counting: 1.1.1+build.5 is newer than 1.1.1.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace framework::context
