/*
 * Parses semantic versions and gives them a total order. Parsing splits off the build part at the
 * first "+", then the pre-release at the first "-", and requires three plain numbers. Comparison
 * goes field by field and uses one identifier comparison for both the pre-release and the build
 * parts. The helpers return views into the caller's text.
 */
#include "framework/context/semver.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace framework::context {
namespace {

// Keeps empty pieces, so "a..b" gives three parts and "" gives one empty part, which the callers
// then reject.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool is_numeric(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool valid_identifiers(std::string_view text, bool numeric_leading_zero_allowed) {
  for (auto part : split(text, '.')) {
    if (part.empty()) return false;
    for (char c : part) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    // A numeric pre-release identifier may not start with 0 unless it is exactly "0"; build
    // identifiers may.
    if (!numeric_leading_zero_allowed && is_numeric(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view what) {
  if (!is_numeric(part)) return std::unexpected("invalid " + std::string(what) + " version number");
  // Refuses "01" but accepts "0".
  if (part.size() > 1 && part[0] == '0') return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports an out-of-range value for anything above 2^64 - 1.
  if (error != std::errc()) return std::unexpected("value of " + std::string(what) + " version number exceeds u64");
  return value;
}

// Dot-separated identifiers in precedence order: numeric ones by value (a build part may carry
// leading zeros; the shorter text then sorts first, so that only equal texts are equal), numeric
// below alphanumeric, alphanumeric in ASCII order, and a list that is a prefix of the other first.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  auto left = split(a, '.');
  auto right = split(b, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    bool ln = is_numeric(left[i]);
    bool rn = is_numeric(right[i]);
    if (ln && rn) {
      // Strips leading zeros, and min turns npos into an empty view, so "007" becomes "7" and
      // "000" becomes "".
      auto l = left[i].substr(std::min(left[i].find_first_not_of('0'), left[i].size()));
      auto r = right[i].substr(std::min(right[i].find_first_not_of('0'), right[i].size()));
      // Once zeros are stripped, the longer digit text is the larger number, so "10" sorts above
      // "9" without parsing values that may not fit in 64 bits.
      if (l.size() != r.size()) return l.size() <=> r.size();
      if (auto c = l.compare(r); c != 0) return c <=> 0;
      // Equal values with different padding, such as "01" and "1", order by raw length, so "1"
      // comes first.
      if (left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
    } else if (ln != rn) {
      return ln ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = left[i].compare(right[i]); c != 0) {
      return c <=> 0;
    }
  }
  // When all shared identifiers are equal, the shorter list is lower: "alpha" sorts below
  // "alpha.1".
  return left.size() <=> right.size();
}

// A release sorts above its pre-releases.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  // If either part is empty, the empty one is larger, so 1.0.0 sorts above 1.0.0-rc; two empty
  // parts are equal.
  if (a.empty() || b.empty()) return b.size() <=> a.size();
  return compare_identifiers(a, b);
}

// A version without build metadata sorts below the same version with it.
std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  // Reversed from compare_pre: an empty build part is lower, and two empty parts are equal.
  if (a.empty() || b.empty()) return a.size() <=> b.size();
  return compare_identifiers(a, b);
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  SemVer version;
  // The build part is split off first because it may contain "-": "1.0.0+x-y" keeps "x-y" as
  // build.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build, true)) return std::unexpected("invalid build metadata");
    text = text.substr(0, plus);
  }
  // The first remaining "-" starts the pre-release, so "1.0.0-a-b" has the pre-release "a-b".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre, false)) return std::unexpected("invalid pre-release identifier");
    text = text.substr(0, dash);
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::unexpected("expected major.minor.patch");
  auto major = parse_number(parts[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(parts[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(parts[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // The pre-release part decides before the build part, so 1.0.0-rc+9 still sorts below 1.0.0.
  if (auto c = compare_pre(pre, other.pre); c != 0) return c;
  return compare_build(build, other.build);
}

}  // namespace framework::context
