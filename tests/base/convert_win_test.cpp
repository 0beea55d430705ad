// On Windows the narrow encoding is the ANSI code page; the cases are
// written for code page 1252, Wine's default and that of Western Windows.
#include "base/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/wide.h"

namespace {

TEST(ConvertAnsi, CodePage1252) {
  if (GetACP() != 1252) GTEST_SKIP() << "cases are for ANSI code page 1252, this system has " << GetACP();
  struct Row {
    const char* why;
    std::string narrow;
    std::u16string wide;
  };
  const Row rows[] = {
      {"Latin-1 letter", "caf\xE9", u"caf\u00E9"},
      {"0x80 is the euro sign", "\x80 5", u"\u20AC 5"},
      {"upper half mixed", "\xC4\xD6\xDC\xDF", u"\u00C4\u00D6\u00DC\u00DF"},
  };
  for (const Row& row : rows) {
    CWideText wide;
    wide.AssignFromNarrow(row.narrow.c_str());
    EXPECT_EQ(U16(wide), row.wide) << row.why;
    CText narrow;
    narrow.AssignFromWide(W(row.wide.c_str()), static_cast<int32_t>(row.wide.size()));
    EXPECT_EQ(std::string(narrow.GetString(), narrow.GetLength()), row.narrow) << row.why;
  }
  // Characters the code page cannot hold become its default character.
  CText narrow;
  narrow.AssignFromWide(W(u"\u4E2D\u6587"));
  EXPECT_STREQ(narrow.GetString(), "??");
  CWideText wide;
  wide.AssignFromNarrow("\xE9\0\xE9", 3);
  EXPECT_EQ(U16(wide), u"\u00E9");  // the embedded zero ends the text
}

}  // namespace
