// Conversions that give the same result in every narrow encoding (ASCII).
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/wide.h"

namespace {

// Each row drives both directions with the same text. ASCII has one byte and one unit per
// character, so the two counts agree.
TEST(Convert, AsciiBothWaysWithLengths) {
  struct Row {
    const char* why;
    std::string narrow;  // input of AssignFromNarrow
    int32_t narrowCount;
    std::u16string wide;  // input of AssignFromWide
    int32_t wideCount;
    std::string expectedNarrow;
    std::u16string expectedWide;
  };
  const Row rows[] = {
      {"-1 stops at the terminator, which is not counted", "Lumenfold", -1, u"Lumenfold", -1,
       "Lumenfold", u"Lumenfold"},
      {"explicit count takes a prefix", "Lumenfold", 5, u"Lumenfold", 5, "Lumen", u"Lumen"},
      {"count 0 is empty", "abc", 0, u"abc", 0, "", u""},
      {"an embedded zero ends the result", std::string("ab\0cd", 5), 5, std::u16string(u"ab\0cd", 5),
       5, "ab", u"ab"},
      {"a leading zero gives the empty text", std::string("\0x", 2), 2, std::u16string(u"\0x", 2), 2,
       "", u""},
  };
  for (const Row& row : rows) {
    // The old content is longer than any expected result, so appending, or leaving a tail behind,
    // would show.
    CText narrow("previous content");
    narrow.AssignFromWide(W(row.wide.c_str()), row.wideCount);
    EXPECT_EQ(std::string(narrow.GetString(), narrow.GetLength()), row.expectedNarrow) << row.why;
    // The terminator sits at the index equal to the length and is checked apart, because the
    // comparison by length does not reach it.
    EXPECT_EQ(narrow.GetString()[narrow.GetLength()], '\0') << row.why;

    CWideText wide(W(u"previous content"));
    wide.AssignFromNarrow(row.narrow.c_str(), row.narrowCount);
    EXPECT_EQ(U16(wide), row.expectedWide) << row.why;
    EXPECT_EQ(wide.GetString()[wide.GetLength()], 0) << row.why;
  }
}

// Null has to be recognised before the count is used: -1 would measure it and 3 would read from
// it.
TEST(Convert, NullInputIsEmpty) {
  CText narrow("x");
  narrow.AssignFromWide(nullptr, -1);
  EXPECT_EQ(narrow.GetLength(), 0);
  CWideText wide(W(u"x"));
  wide.AssignFromNarrow(nullptr, 3);
  EXPECT_EQ(wide.GetLength(), 0);
}

TEST(Convert, LongTextGrowsStorage) {
  const std::string text(3000, 'q');
  CWideText wide;
  wide.AssignFromNarrow(text.c_str());
  ASSERT_EQ(wide.GetLength(), 3000);
  CText back;
  back.AssignFromWide(wide.GetString(), wide.GetLength());
  // Comparing by length would reveal a terminator counted as content, which a comparison of C
  // strings would hide.
  EXPECT_EQ(std::string(back.GetString(), back.GetLength()), text);
}

}  // namespace
