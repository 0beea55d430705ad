// On linux the narrow encoding is UTF-8.
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/wide.h"

namespace {

TEST(ConvertUtf8, NarrowToWide) {
  struct Row {
    const char* why;
    std::string narrow;
    int32_t count;
    std::u16string expected;
  };
  // A cut-off but valid start of a sequence becomes one U+FFFD, while a byte that cannot continue
  // its sequence is replaced separately. E4 B8 before x gives one; in E0 80 AF the 80 may not
  // follow E0, so each of the three bytes gives its own.
  const Row rows[] = {
      {"two-byte sequence", "caf\xC3\xA9", -1, u"caf\u00E9"},
      {"three-byte sequences", "\xE4\xB8\xAD\xE6\x96\x87", -1, u"\u4E2D\u6587"},
      {"four bytes become a surrogate pair", "a\xF0\x9F\x98\x80z", -1, u"a\xD83D\xDE00z"},
      {"count ends inside a sequence: truncated", "\xE4\xB8\xAD", 2, u"\xFFFD"},
      {"truncated sequence before ASCII", "\xE4\xB8x", -1, u"\xFFFDx"},
      {"overlong slash: two replacements", "\xC0\xAF", -1, u"\xFFFD\xFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", -1, u"\xFFFD\xFFFD\xFFFD"},
      {"encoded surrogate is ill-formed", "\xED\xA0\x80", -1, u"\xFFFD\xFFFD\xFFFD"},
      {"embedded zero ends the text", std::string("\xC3\xA9\0\xC3\xA9", 5), 5, u"\u00E9"},
  };
  for (const Row& row : rows) {
    CWideText wide;
    wide.AssignFromNarrow(row.narrow.c_str(), row.count);
    EXPECT_EQ(U16(wide), row.expected) << row.why;
  }
}

TEST(ConvertUtf8, WideToNarrow) {
  struct Row {
    const char* why;
    std::u16string wide;
    int32_t count;
    std::string expected;
  };
  // The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. Half a
  // pair has no encoding of its own and becomes U+FFFD, the bytes EF BF BD.
  const Row rows[] = {
      {"two-byte sequence", u"caf\u00E9", -1, "caf\xC3\xA9"},
      {"Chinese", u"\u865A\u62DF\u673A", -1, "\xE8\x99\x9A\xE6\x8B\x9F\xE6\x9C\xBA"},
      {"surrogate pair", u"\xD83D\xDE00", -1, "\xF0\x9F\x98\x80"},
      {"count splits the pair: a lone high surrogate", u"\xD83D\xDE00", 1, "\xEF\xBF\xBD"},
      {"lone low surrogate", u"a\xDE00z", -1, "a\xEF\xBF\xBDz"},
      {"embedded zero ends the text", std::u16string(u"\u00E9\0\u00E9", 3), 3, "\xC3\xA9"},
  };
  for (const Row& row : rows) {
    CText narrow;
    // The count is in 16-bit units, not characters, which is how a count of 1 can split a pair.
    narrow.AssignFromWide(W(row.wide.c_str()), row.count);
    EXPECT_EQ(std::string(narrow.GetString(), narrow.GetLength()), row.expected) << row.why;
  }
}

// Only well-formed text survives the round trip, since a replacement character no longer tells
// which bytes it stood for.
TEST(ConvertUtf8, RoundTripOfNonAscii) {
  const char* text = "Java \xE8\x99\x9A\xE6\x8B\x9F\xE6\x9C\xBA \xF0\x9F\x98\x80 caf\xC3\xA9";
  CWideText wide;
  wide.AssignFromNarrow(text);
  CText back;
  back.AssignFromWide(wide.GetString(), wide.GetLength());
  EXPECT_STREQ(back.GetString(), text);
}

}  // namespace
