// Matches fuzzed path patterns against fuzzed paths and compares the answer with a plain
// memoised matcher over the same components: the fast matcher must agree with it, and libFuzzer's
// time-out catches any input on which matching turns slow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/scope/path_glob.h"
#include "framework/scope/text_glob.h"

namespace {

using framework::scope::PathGlob;
using framework::scope::TextGlob;

std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Absolute paths made of plain lower-case names (no "." or ".." to fold): the reference needs no
// folding rules. "**" takes any number of components, at least one when it ends the pattern.
bool reference_matches(const std::vector<std::string>& pattern, const std::vector<std::string>& names) {
  const std::size_t rows = pattern.size() + 1;
  const std::size_t columns = names.size() + 1;
  // can[p][n]: pattern from p matches names from n.
  std::vector<char> can(rows * columns, 0);
  auto at = [&](std::size_t p, std::size_t n) -> char& { return can[p * columns + n]; };
  at(pattern.size(), names.size()) = 1;
  for (std::size_t p = pattern.size(); p-- > 0;) {
    const bool last = p + 1 == pattern.size();
    for (std::size_t n = names.size() + 1; n-- > 0;) {
      if (pattern[p] == "**") {
        bool any = false;
        for (std::size_t next = last ? n + 1 : n; next <= names.size(); ++next) any = any || at(p + 1, next);
        at(p, n) = any;
      } else {
        at(p, n) = n < names.size() && TextGlob::compile(pattern[p]).matches(names[n]) && at(p + 1, n + 1);
      }
    }
  }
  return at(0, 0);
}

// Names and pattern components from a small alphabet, so that matches are frequent.
std::string component(FuzzedDataProvider& input, bool pattern) {
  static constexpr char k_name_chars[] = "abc";
  static constexpr char k_pattern_chars[] = "abc*?";
  if (pattern && input.ConsumeIntegralInRange(0, 3) == 0) return "**";
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 3);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const char* chars = pattern ? k_pattern_chars : k_name_chars;
    const std::size_t choices = pattern ? sizeof k_pattern_chars - 1 : sizeof k_name_chars - 1;
    out += chars[input.ConsumeIntegralInRange<std::size_t>(0, choices - 1)];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    // Free text on both sides: separators, dots, classes, any byte. Only crashes and slowness
    // are caught here.
    const std::string pattern = input.ConsumeRandomLengthString(256);
    const std::string path = input.ConsumeRemainingBytesAsString();
    (void)PathGlob::compile(pattern).matches(path);
    (void)PathGlob::compile(PathGlob::escape(pattern)).matches(path);
    (void)TextGlob::compile(pattern).matches(path);
    return 0;
  }
  std::vector<std::string> pattern;
  std::vector<std::string> names;
  const std::size_t pattern_length = input.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < pattern_length; ++i) pattern.push_back(component(input, true));
  while (input.remaining_bytes() > 0 && names.size() < 200) names.push_back(component(input, false));
  std::string pattern_text;
  for (const auto& part : pattern) pattern_text += "/" + part;
  std::string path_text;
  for (const auto& part : names) path_text += "/" + part;
  if (pattern_text.empty()) pattern_text = "/";
  if (path_text.empty()) path_text = "/";

  const bool fast = PathGlob::compile(pattern_text).matches(path_text);
  if (fast != reference_matches(components(pattern_text), components(path_text))) {
    std::fprintf(stderr, "path glob disagrees with the reference: %s vs %s -> %d\n", pattern_text.c_str(),
                 path_text.c_str(), fast);
    std::abort();
  }
  return 0;
}
