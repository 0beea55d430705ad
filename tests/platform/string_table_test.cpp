#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTableTest, LanguageForLocaleMapsChineseTerritories) {
  struct Case {
    const char* locale;
    uint16_t language;
  };
  const Case cases[] = {
      {"zh_TW", 1028},       {"zh_TW.UTF-8", 1028}, {"zh_HK.Big5HKSCS", 1028},
      {"zh_hk", 1028},       {"zh_TW@euro", 1028},  {"zh-TW", 1028},
      {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052},       {"zh", 2052},
      {"zh.UTF-8", 2052},    {"zh_TWX", 2052},      {"ZH_CN", 2052},
      {"en_US.UTF-8", 1033}, {"C", 1033},           {"POSIX", 1033},
      {"zhx_TW", 1033},      {"z", 1033},           {"", 1033},
      {nullptr, 1033},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::LanguageForLocale(c.locale), c.language) << (c.locale ? c.locale : "(null)");
}

// Walks a block as the message loader does: 16 counted strings.
TEST(StringTableTest, BlockOneHoldsSixteenCountedStrings) {
  const uint16_t* units = nullptr;
  int count = 0;
  ASSERT_TRUE(platform::FindStringTableBlock(1, nullptr, &units, &count));
  ASSERT_NE(units, nullptr);
  int at = 0;
  int lengths[16];
  for (int i = 0; i < 16; ++i) {
    ASSERT_LT(at, count) << "string " << i;
    lengths[i] = units[at];
    at += 1 + units[at];
  }
  EXPECT_EQ(at, count) << "nothing beyond the 16 strings";
  EXPECT_EQ(lengths[0], 0) << "id 0 is unused";
  for (int id = 1; id <= 12; ++id) EXPECT_GT(lengths[id], 0) << "id " << id;
}

TEST(StringTableTest, OtherBlocksDoNotExist) {
  const uint16_t* units = nullptr;
  int count = -1;
  for (int block : {0, 2, 4096, -1}) {
    EXPECT_FALSE(platform::FindStringTableBlock(block, nullptr, &units, &count)) << block;
  }
}

}  // namespace
