// The tables are the executable's own string-table resources.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/string_table.h"

namespace {

TEST(StringTableWinTest, BlockOneOfTheExecutableHoldsTheMessages) {
  const uint16_t* units = nullptr;
  int count = 0;
  ASSERT_TRUE(platform::FindStringTableBlock(1, GetModuleHandleA(nullptr), &units, &count));
  // Id 1, after the empty id 0, in whichever of the three languages the
  // system picked: each one begins with "Java ".
  ASSERT_GT(count, 6);
  EXPECT_EQ(units[0], 0);
  ASSERT_GT(units[1], 5);
  const uint16_t java[] = {'J', 'a', 'v', 'a', ' '};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(units[2 + i], java[i]);
}

TEST(StringTableWinTest, AModuleWithoutStringTablesHasNoBlock) {
  const uint16_t* units = nullptr;
  int count = 0;
  EXPECT_FALSE(platform::FindStringTableBlock(1, GetModuleHandleA("ntdll.dll"), &units, &count));
}

}  // namespace
