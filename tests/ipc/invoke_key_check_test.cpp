#include "framework/ipc/invoke_key_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InvokeKeyCheck, MatchesOnlyTheWholeKey) {
  const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    std::string sent;
    bool matches;
  };
  const Case cases[] = {
      {key, true},
      {key.substr(0, 63) + "0", false},           // the last byte differs
      {"1" + key.substr(1), false},               // the first byte differs
      {key.substr(0, 63), false},                 // a prefix
      {key + "0", false},                         // the key and more
      {"", false},
      {std::string(64, '\0'), false},
      {key.substr(0, 32) + std::string(1, '\0') + key.substr(33), false},
  };
  for (const auto& c : cases) EXPECT_EQ(framework::ipc::invoke_key_matches(c.sent, key), c.matches) << c.sent;
}

TEST(InvokeKeyCheck, AnEmptyKeyMatchesNothing) {
  // A process whose key was never made must not admit the pages that send none.
  EXPECT_FALSE(framework::ipc::invoke_key_matches("", ""));
  EXPECT_FALSE(framework::ipc::invoke_key_matches("x", ""));
}

}  // namespace
