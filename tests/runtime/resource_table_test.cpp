#include "framework/runtime/resource_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using framework::runtime::ResourceTable;

TEST(ResourceTable, AnIdIsOnlyEverReadAsTheTypeItWasIssuedFor) {
  ResourceTable table;
  auto text = table.add(std::make_shared<std::string>("body"));
  auto number = table.add(std::make_shared<int>(7));
  EXPECT_NE(text, number);

  ASSERT_NE(table.get<std::string>(text), nullptr);
  EXPECT_EQ(*table.get<std::string>(text), "body");
  // Another capability's id is refused rather than read as the wrong type, and stays in place.
  EXPECT_EQ(table.get<int>(text), nullptr);
  EXPECT_EQ(table.take<int>(text), nullptr);
  EXPECT_NE(table.get<std::string>(text), nullptr);

  auto taken = table.take<std::string>(text);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, "body");
  EXPECT_EQ(table.get<std::string>(text), nullptr);

  EXPECT_TRUE(table.close(number));
  EXPECT_FALSE(table.close(number));
  EXPECT_FALSE(table.close(12345));
}

}  // namespace
