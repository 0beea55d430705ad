#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::NarrowToUtf16;
using platform::Utf16ToNarrow;

// The calling contract, with ASCII text, which every code page maps the same.
TEST(CodepageTest, NarrowToUtf16FollowsTheSizeContract) {
  // -1 counts and converts the terminator.
  EXPECT_EQ(NarrowToUtf16("abc", -1, nullptr, 0), 4);
  EXPECT_EQ(NarrowToUtf16("abc", 3, nullptr, 0), 3);
  EXPECT_EQ(NarrowToUtf16("abc", -1, nullptr, 100), 4) << "a null output only measures";

  uint16_t out[8];
  std::memset(out, 0xAB, sizeof out);
  ASSERT_EQ(NarrowToUtf16("abc", -1, out, 8), 4);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[2], 'c');
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0xABAB) << "nothing written past the result";

  // A counted input has no terminator to convert, and none is read.
  const char unterminated[3] = {'x', 'y', 'z'};
  std::memset(out, 0xAB, sizeof out);
  ASSERT_EQ(NarrowToUtf16(unterminated, 2, out, 8), 2);
  EXPECT_EQ(out[1], 'y');
  EXPECT_EQ(out[2], 0xABAB);

  // Too small an output fails as a whole.
  EXPECT_EQ(NarrowToUtf16("abc", -1, out, 3), 0);
  EXPECT_EQ(NarrowToUtf16("abc", 3, out, 3), 3);
}

TEST(CodepageTest, Utf16ToNarrowFollowsTheSizeContract) {
  const uint16_t text[] = {'J', 'a', 'v', 'a', 0};
  EXPECT_EQ(Utf16ToNarrow(text, -1, nullptr, 0), 5);
  EXPECT_EQ(Utf16ToNarrow(text, 4, nullptr, 0), 4);

  char out[8];
  std::memset(out, '#', sizeof out);
  ASSERT_EQ(Utf16ToNarrow(text, -1, out, 8), 5);
  EXPECT_STREQ(out, "Java");
  EXPECT_EQ(out[5], '#');

  EXPECT_EQ(Utf16ToNarrow(text, -1, out, 4), 0);
  EXPECT_EQ(Utf16ToNarrow(text, 4, out, 4), 4);
}

TEST(CodepageTest, AsciiRoundTripKeepsEveryByte) {
  std::vector<char> all;
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  const int n = static_cast<int>(all.size());
  std::vector<uint16_t> wide(all.size());
  ASSERT_EQ(NarrowToUtf16(all.data(), n, wide.data(), n), n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(wide[i], i + 1);
  std::vector<char> back(all.size());
  ASSERT_EQ(Utf16ToNarrow(wide.data(), n, back.data(), n), n);
  EXPECT_EQ(back, all);
}

TEST(CodepageTest, EmptyOrInvalidArgumentsGiveZero) {
  uint16_t wide[4];
  char narrow[4];
  const uint16_t zero[] = {0};
  EXPECT_EQ(NarrowToUtf16("", -1, wide, 4), 1) << "the terminator alone";
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(Utf16ToNarrow(zero, -1, narrow, 4), 1);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_EQ(NarrowToUtf16("abc", 0, wide, 4), 0);
  EXPECT_EQ(NarrowToUtf16(nullptr, 3, wide, 4), 0);
  EXPECT_EQ(Utf16ToNarrow(nullptr, 3, narrow, 4), 0);
}

}  // namespace
