#include "framework/ipc/origin_policy.h"

#include <gtest/gtest.h>

#include "tests/ipc/origin_cases.h"

namespace {

TEST(OriginPolicy, OnlyTheAppOriginIsLocal) {
  const framework::ipc::OriginPolicy policy{*framework::context::Url::parse("torvi://localhost")};
  for (const auto& c : torvi::testing::origin_cases()) {
    EXPECT_EQ(policy.is_local(c.url), c.local) << '"' << c.url << '"';
  }
}

}  // namespace
