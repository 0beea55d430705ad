#include "base/text_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextList, EntriesReadThroughOffsetsAfterThePoolMoved) {
  CTextList list;
  std::string expected[40];
  for (int i = 0; i < 40; ++i) {
    expected[i] = "-Dentry" + std::to_string(i) + "=" + std::string(static_cast<size_t>(i), 'v');
    list.Add(expected[i].c_str());
  }
  // About 1 KB in growing entries: the pool was reallocated several times
  // after the first entries went in.
  ASSERT_EQ(list.GetCount(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(std::string(list.GetEntry(i)), expected[i]) << i;
  // Entries lie back to back, each followed by its zero byte.
  EXPECT_EQ(list.GetEntry(1), list.GetEntry(0) + expected[0].size() + 1);
  EXPECT_EQ(list.GetData()[0], 0);
  EXPECT_EQ(list.GetData()[1], static_cast<intptr_t>(expected[0].size() + 1));
}

TEST(TextList, EmptyEntriesTextsAndOutOfRange) {
  CTextList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetEntry(0), nullptr);
  list.Add("");
  list.Add(nullptr);
  list.Add(CText("ab\0cd", 5));  // a text entry is read back up to its zero
  list.Add("last");
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_STREQ(list.GetEntry(0), "");
  EXPECT_STREQ(list.GetEntry(1), "");
  EXPECT_STREQ(list.GetEntry(2), "ab");
  EXPECT_STREQ(list.GetEntry(3), "last");
  EXPECT_EQ(list.GetEntry(4), nullptr);
  EXPECT_EQ(list.GetEntry(-1), nullptr);
}

TEST(TextList, AddOfItsOwnEntry) {
  CTextList list;
  list.Add("0123456");  // the pool is exactly full: the next add moves it
  list.Add(list.GetEntry(0));
  EXPECT_STREQ(list.GetEntry(1), "0123456");
}

TEST(TextList, CopyIsDeep) {
  CTextList a;
  a.Add("one");
  CTextList b(a);
  b.Add("two");
  EXPECT_EQ(a.GetCount(), 1);
  EXPECT_STREQ(b.GetEntry(0), "one");
  EXPECT_STREQ(b.GetEntry(1), "two");
  EXPECT_NE(a.GetEntry(0), b.GetEntry(0));
}

}  // namespace
