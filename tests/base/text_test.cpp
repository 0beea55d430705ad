/*
 * Exercises texts, which are buffers that keep a zero terminator just past their length, through
 * construction, slicing, editing, comparison and formatting. Str reads a text back by its length,
 * so embedded zeros count, and the terminator is checked separately where it matters. A
 * distinction runs through the cases: texts and references carry their length and keep embedded
 * zeros, while a plain string without a length ends at its first zero. Many rows sit on the edges,
 * with null, negative, oversized or overflowing arguments.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/wide.h"

namespace {

std::string Str(const CText& t) { return std::string(t.GetString(), t.GetLength()); }

TEST(Text, Construction) {
  struct Row {
    const char* why;
    const char* data;
    int32_t length;
    std::string expected;
  };
  const Row rows[] = {
      {"null with -1 is empty", nullptr, -1, ""},
      {"null with a length is empty", nullptr, 5, ""},
      {"-1 measures to the terminator", "abc", -1, "abc"},
      {"explicit length cuts", "abcdef", 3, "abc"},
      {"explicit length keeps embedded zeros", "a\0b\0", 4, std::string("a\0b\0", 4)},
      {"zero length", "abc", 0, ""},
  };
  for (const Row& row : rows) {
    CText t(row.data, row.length);
    EXPECT_EQ(Str(t), row.expected) << row.why;
    EXPECT_EQ(t.GetString()[t.GetLength()], '\0') << row.why;
    // Even an empty text owns storage, because its terminator needs a place.
    EXPECT_GE(t.GetCapacity(), 8) << row.why;
  }
  CText empty;
  EXPECT_EQ(empty.GetCapacity(), 8);
  EXPECT_EQ(empty.GetLength(), 0);
  ASSERT_NE(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetData()[0], '\0');

  CWideText wide(nullptr, -1);
  EXPECT_EQ(wide.GetCapacity(), 8);
  EXPECT_EQ(wide.GetString()[0], 0);
  CWideText units(W(u"a\0b"), 3);
  EXPECT_EQ(U16(units), std::u16string(u"a\0b", 3));
}

TEST(Text, CopiesFromTextsAndReferences) {
  const CText source("a\0bc", 4);
  CText copy(source);
  EXPECT_EQ(Str(copy), std::string("a\0bc", 4));
  CText fromRef{CTextRef("xyz", 2)};
  EXPECT_EQ(Str(fromRef), "xy");
  CText fromBuffer{CByteBuffer("q\0r", 3)};
  EXPECT_EQ(Str(fromBuffer), std::string("q\0r", 3));
  copy = fromRef;
  EXPECT_EQ(Str(copy), "xy");
  // An assignment that emptied the target before reading the source would lose the content here.
  copy = copy;  // self-assignment keeps the content
  EXPECT_EQ(Str(copy), "xy");
}

TEST(Text, ShorterKeepsStorageAndTerminates) {
  CText t("abcdefghijklmnopqrst");
  const int32_t capacity = t.GetCapacity();
  t.SetLength(5);
  EXPECT_EQ(t.GetCapacity(), capacity);
  // Without a new terminator at index 5 this would read on into the old characters.
  EXPECT_STREQ(t.GetString(), "abcde");
}

TEST(Text, AssignFromString) {
  CText t("a much longer text than the next one");
  t = "short";
  EXPECT_EQ(Str(t), "short");
  t = nullptr;
  EXPECT_EQ(Str(t), "");
  t = "prefix:rest";
  // The source lies inside the storage being overwritten. The prefix with its colon is 7
  // characters, so the last four move to the front over bytes the assignment also owns.
  t = t.GetData() + 7;  // a tail of itself
  EXPECT_EQ(Str(t), "rest");
  t = t.GetData();
  EXPECT_EQ(Str(t), "rest");
}

TEST(Text, AppendZeroTerminatedAndRefs) {
  CText t;
  t.Append("ab");
  t.Append(CText("c\0d", 3));
  t.Append("ef", 1);
  t.Append(nullptr);
  // The text contributes all 3 of its elements, the counted string 1 and null none: 2 + 3 + 1 = 6.
  EXPECT_EQ(Str(t), std::string("abc\0de", 6));
  EXPECT_EQ(t.GetString()[6], '\0');
}

TEST(Text, DetachedTextIsUsable) {
  CText t("abc");
  char* data = t.Detach();
  EXPECT_STREQ(data, "abc");
  std::free(data);
  // Detach leaves no storage, yet GetString still gives an empty string and not null. The calls up
  // to the append must all cope with that state; the append then allocates afresh.
  EXPECT_STREQ(t.GetString(), "");
  EXPECT_EQ(t.Compare(""), 0);
  EXPECT_STREQ(t.Left(2).GetString(), "");
  t.Delete(0, 1);
  t.TrimLeft('a');
  t.Append("x");
  EXPECT_STREQ(t.GetString(), "x");
  EXPECT_EQ(t.GetCapacity(), 8);
}

TEST(Text, LeftMidRight) {
  const CText t("abcdef");
  struct Row {
    const char* why;
    CText got;
    const char* expected;
  };
  // A count of -1 means the rest, and a larger count is cut to what is left. For Mid(4, INT32_MAX)
  // the sum of start and count does not fit 32 bits, but the rest is 6 - 4 = 2 characters.
  const Row rows[] = {
      {"Left within", t.Left(2), "ab"},
      {"Left 0", t.Left(0), ""},
      {"Left at the length", t.Left(6), "abcdef"},
      {"Left above the length", t.Left(100), "abcdef"},
      {"Left -1 is all", t.Left(-1), "abcdef"},
      {"Mid from within", t.Mid(4), "ef"},
      {"Mid from 0", t.Mid(0), "abcdef"},
      {"Mid from the length", t.Mid(6), ""},
      {"Mid from past the end", t.Mid(50), ""},
      {"Mid from, n within", t.Mid(1, 3), "bcd"},
      {"Mid from, n cut at the end", t.Mid(4, 10), "ef"},
      {"Mid from, n past INT32 range is cut", t.Mid(4, INT32_MAX), "ef"},
      {"Mid from, -1 to the end", t.Mid(2, -1), "cdef"},
      {"Mid from past the end, n", t.Mid(6, 2), ""},
      {"Mid from, 0", t.Mid(2, 0), ""},
      {"Right within", t.Right(2), "ef"},
      {"Right 0", t.Right(0), ""},
      {"Right above the length", t.Right(10), "abcdef"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Str(row.got), row.expected) << row.why;
    // Each slice is a text with its own terminator, even when it was cut from the middle of the
    // source.
    EXPECT_EQ(row.got.GetString()[row.got.GetLength()], '\0') << row.why;
  }
  EXPECT_STREQ(t.GetString(), "abcdef");  // the source is unchanged
  const CText zeros("a\0b\0c", 5);
  EXPECT_EQ(Str(zeros.Mid(1, 3)), std::string("\0b\0", 3));
  EXPECT_EQ(Str(zeros.Mid(1, -1)), std::string("\0b\0c", 4));
  EXPECT_EQ(Str(zeros.Left(-1)), std::string("a\0b\0c", 5));
}

TEST(Text, Delete) {
  struct Row {
    const char* why;
    int32_t p, n;
    const char* expected;
  };
  // A start outside 0 to length - 1, or a count of 0, leaves the text alone; otherwise the smaller
  // of n and length - p goes. For p = 2 and n = INT32_MAX that is 6 - 2 = 4 characters, leaving
  // "ab".
  const Row rows[] = {
      {"inside", 1, 2, "adef"},
      {"from the front", 0, 3, "def"},
      {"all but the last", 1, 4, "af"},
      {"reaching the end exactly truncates", 3, 3, "abc"},
      {"past the end truncates at p", 4, 100, "abcd"},
      {"overflowing p + n truncates at p", 2, INT32_MAX, "ab"},
      {"p at the end changes nothing", 6, 1, "abcdef"},
      {"p past the end changes nothing", 9, 1, "abcdef"},
      {"negative p changes nothing", -1, 2, "abcdef"},
      {"count 0 changes nothing", 2, 0, "abcdef"},
  };
  for (const Row& row : rows) {
    CText t("abcdef");
    t.Delete(row.p, row.n);
    EXPECT_EQ(Str(t), row.expected) << row.why;
  }
  CWideText w(W(u"abcdef"));
  w.Delete(1, 2);
  EXPECT_EQ(U16(w), u"adef");
}

TEST(Text, TrimLeftAndReplaceChar) {
  const struct {
    const char* text;
    const char* trimmed;
  } rows[] = {{"//a/b", "a/b"}, {"a//", "a//"}, {"///", ""}, {"", ""}};
  // Only the leading run is removed; the first other character ends it, so later slashes stay.
  for (const auto& row : rows) {
    CText t(row.text);
    t.TrimLeft('/');
    EXPECT_STREQ(t.GetString(), row.trimmed) << row.text;
  }
  CText path("com/tarnwick/zun/Handler.class");
  path.ReplaceChar('/', '\\');
  EXPECT_STREQ(path.GetString(), "com\\tarnwick\\zun\\Handler.class");
  // Replacement runs over the whole length, so the dot behind the embedded zero changes too.
  CText withZero("a.b\0.c", 6);
  withZero.ReplaceChar('.', '\\');
  EXPECT_EQ(Str(withZero), std::string("a\\b\0\\c", 6));
  CWideText wide(W(u"a.b.c"));
  wide.ReplaceChar(u'.', u'\\');
  EXPECT_EQ(U16(wide), u"a\\b\\c");
}

TEST(Text, Concatenation) {
  const CText a("ab"), b("c\0d", 3);
  EXPECT_EQ(Str("x" + a), "xab");
  EXPECT_EQ(Str(a + "y"), "aby");
  EXPECT_EQ(Str(a + b), std::string("abc\0d", 5));  // a text operand keeps its length
  EXPECT_EQ(Str(a + "y\0z"), "aby");  // a plain string stops at its terminator
  EXPECT_EQ(Str(a + CText()), "ab");
  EXPECT_STREQ(a.GetString(), "ab");
}

TEST(Text, Compare) {
  struct Row {
    const char* why;
    CText text;
    const char* other;
    int expected;
  };
  // The result is the difference of the first two characters that differ, taken as signed, with
  // the end of a text counting as 0. For 0x80 against 'a' that is -128 - 97 = -225, below the
  // range of a char, so the result must stay an int.
  const Row rows[] = {
      {"equal", "abc", "abc", 0},
      {"both empty", "", "", 0},
      {"null counts as empty", "", nullptr, 0},
      {"first difference", "abd", "abc", 'd' - 'c'},
      {"shorter text: 0 minus the other's char", "ab", "abc", -'c'},
      {"longer text", "abc", "ab", 'c'},
      {"signed bytes: 0x80 is below 'a'", "\x80", "a", -128 - 'a'},
      {"case matters", "zun:", "ZUN:", 'z' - 'Z'},
      {"an embedded zero stops where the plain string ends", CText("a\0b", 3), "a", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(row.text.Compare(row.other), row.expected) << row.why;
  EXPECT_TRUE(CText("abc") == "abc");
  EXPECT_TRUE(CText("abc") != "abd");
  // Between two texts the zeros at index 1 are equal and the comparison goes on to index 2, unlike
  // the plain-string row above.
  EXPECT_EQ(CText("a\0b", 3).Compare(CText("a\0c", 3)), 'b' - 'c');
}

TEST(Text, CompareNoCase) {
  struct Row {
    const char* why;
    const char* text;
    const char* other;
    int expected;
  };
  // Folding only decides whether two characters match; the difference is of the stored ones. 'a'
  // against 'B' gives 97 - 66 = 31, positive although a comes before b, so do not sort by this
  // result. '[' and '{' are 0x20 apart just like a letter pair, which catches folding that merely
  // flips that bit.
  const Row rows[] = {
      {"same letters upper case", "zun:", "ZUN:", 0},
      {"mixed case", "ZuN:/a", "zUn:/A", 0},
      {"a prefix is not equal", "zun", "zun:", -':'},
      {"longer text", "zun:x", "ZUN:", 'x'},
      {"result is of the characters as stored", "zuna", "ZUNB", 'a' - 'B'},
      {"punctuation does not fold", "[", "{", '[' - '{'},
      {"non-ASCII bytes must match exactly", "\xe4", "\xc4", static_cast<signed char>('\xe4') - static_cast<signed char>('\xc4')},
  };
  for (const Row& row : rows) {
    const CText t(row.text);
    EXPECT_EQ(t.CompareNoCase(row.other), row.expected) << row.why;
    EXPECT_EQ(t.CompareNoCase(CTextRef(row.other)), row.expected) << row.why << " (ref)";
  }
  const CText url("zun:/lib/app.jar");
  EXPECT_EQ(url.Left(4).CompareNoCase("ZUN:"), 0);
  const char prefix[] = "ZUN:more";
  // The array continues after the fourth character, so the comparison must stop at the length of
  // the reference and not look for a terminator.
  EXPECT_EQ(url.Left(4).CompareNoCase(CBufferRef<char>(prefix, 4)), 0);
}

TEST(Text, FormatReservesThenGrowsToFit) {
  CText t;
  ASSERT_EQ(t.GetCapacity(), 8);
  t.Format("%d-%s", 42, "x");
  EXPECT_STREQ(t.GetString(), "42-x");
  EXPECT_EQ(t.GetLength(), 4);
  EXPECT_EQ(t.GetCapacity(), 1032);  // 8, 16, then 1024 + 11 with low bits cleared

  // 1031 characters and the terminator fill the 1032 elements exactly, so this must not grow the
  // storage.
  const std::string fits(1031, 'a');  // with its terminator exactly the storage
  t.Format("%s", fits.c_str());
  EXPECT_EQ(Str(t), fits);
  EXPECT_EQ(t.GetCapacity(), 1032);

  const std::string longer(5000, 'b');
  t.Format("<%s>", longer.c_str());
  EXPECT_EQ(Str(t), "<" + longer + ">");
  // 5000 characters, two brackets and the terminator need 5003 elements, more than is reserved in
  // advance, so the storage has to grow to the real size of the result.
  EXPECT_GE(t.GetCapacity(), 5003);

  const int32_t capacity = t.GetCapacity();
  t.Format("%s", "");
  EXPECT_EQ(Str(t), "");
  EXPECT_EQ(t.GetCapacity(), capacity);  // never shrinks

  t.Format(nullptr);
  EXPECT_EQ(Str(t), "");
}

}  // namespace
