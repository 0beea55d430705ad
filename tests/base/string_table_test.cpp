// String-table lookups that do not depend on the language.
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTable, MissingBlockGivesFalseAndEmpty) {
  // The start-up messages live in block 1 (ids 0 to 15) only.
  for (int id : {16, 100, 0xFFFF, -1}) {
    CText t("previous content");
    EXPECT_FALSE(t.LoadFromStringTable(id)) << id;
    EXPECT_EQ(t.GetLength(), 0) << id;
    EXPECT_EQ(t.GetString()[0], '\0') << id;
  }
}

TEST(StringTable, EmptyEntryOfAnExistingBlock) {
  // Ids 0 and 13 to 15 share block 1 with the messages but hold nothing.
  for (int id : {0, 13, 15}) {
    CText t("previous content");
    EXPECT_TRUE(t.LoadFromStringTable(id)) << id;
    EXPECT_EQ(t.GetLength(), 0) << id;
  }
}

TEST(StringTable, EveryMessageIsPresent) {
  for (int id = 1; id <= 12; ++id) {
    CText t;
    EXPECT_TRUE(t.LoadFromStringTable(id, nullptr)) << id;
    EXPECT_GT(t.GetLength(), 0) << id;
  }
}

}  // namespace
