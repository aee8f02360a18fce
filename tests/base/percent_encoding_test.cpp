#include "framework/base/percent_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string in;
  std::string lenient;              // what percent_decode gives
  std::optional<std::string> strict;  // what percent_decode_strict gives
};

TEST(PercentEncoding, DecodesEscapesOnceAndTreatsMalformedOnesAsTheModeSays) {
  const std::vector<Case> cases = {
      {"/assets/index%2Dabc.js", "/assets/index-abc.js", "/assets/index-abc.js"},
      {"%2d%2D", "--", "--"},
      {"%41%6a", "Aj", "Aj"},
      {"%2Fhome%2Fu%2Fa%20b", "/home/u/a b", "/home/u/a b"},
      {"%2541", "%41", "%41"},  // decoded once only
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
      {"%ff", "\xff", "\xff"},
      {"", "", ""},
      // A "%" without two hexadecimal digits stays in the lenient form and spoils the strict one.
      {"100%", "100%", std::nullopt},
      {"%4", "%4", std::nullopt},
      {"%zz%4g", "%zz%4g", std::nullopt},
      {"%%41", "%A", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framework::percent_decode(c.in), c.lenient) << c.in;
    EXPECT_EQ(framework::percent_decode_strict(c.in), c.strict) << c.in;
  }
}

}  // namespace
