// UTF-8 is the narrow encoding here: exact conversions and the replacement
// of ill-formed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

using platform::NarrowToUtf16;
using platform::Utf16ToNarrow;

std::vector<uint16_t> ToUtf16(const std::string& utf8) {
  const int n = static_cast<int>(utf8.size());
  const int needed = NarrowToUtf16(utf8.data(), n, nullptr, 0);
  std::vector<uint16_t> out(static_cast<size_t>(needed));
  if (needed > 0) {
    EXPECT_EQ(NarrowToUtf16(utf8.data(), n, out.data(), needed), needed);
  }
  return out;
}

std::string ToUtf8(const std::vector<uint16_t>& units) {
  const int n = static_cast<int>(units.size());
  const int needed = Utf16ToNarrow(units.data(), n, nullptr, 0);
  std::string out(static_cast<size_t>(needed), '\0');
  if (needed > 0) {
    EXPECT_EQ(Utf16ToNarrow(units.data(), n, &out[0], needed), needed);
  }
  return out;
}

struct Utf8Case {
  const char* why;
  std::string utf8;
  std::vector<uint16_t> utf16;
};

const std::vector<Utf8Case>& Utf8Cases() {
  static const std::vector<Utf8Case> cases = {
      {"two-byte", "\xC3\xA9", {0x00E9}},
      {"three-byte, CJK", "\xE9\x8C\xAF\xE8\xAA\xA4", {0x932F, 0x8AA4}},
      {"largest two-byte", "\xDF\xBF", {0x07FF}},
      {"last before surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"first after surrogates", "\xEE\x80\x80", {0xE000}},
      {"U+FFFF", "\xEF\xBF\xBF", {0xFFFF}},
      {"U+10000, a surrogate pair", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
      {"U+1F600", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"embedded zero is converted", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  return cases;
}

TEST(CodepagePosixTest, WellFormedUtf8ConvertsExactlyBothWays) {
  for (const Utf8Case& c : Utf8Cases()) {
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.why;
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.why;
  }
}

TEST(CodepagePosixTest, IllFormedUtf8BecomesReplacementCharacters) {
  const uint16_t R = 0xFFFD;
  const std::vector<Utf8Case> cases = {
      {"stray trail byte", "a\x80z", {'a', R, 'z'}},
      {"overlong two-byte lead C0", "\xC0\xAF", {R, R}},
      {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
      {"overlong four-byte", "\xF0\x80\x80\xAF", {R, R, R, R}},
      {"encoded high surrogate", "\xED\xA0\x80", {R, R, R}},
      {"encoded low surrogate", "\xED\xBF\xBF", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"lead F5", "\xF5\x80", {R, R}},
      {"byte FF", "\xFF", {R}},
      {"truncated three-byte at the end", "a\xE9\x8C", {'a', R}},
      {"truncated four-byte at the end", "\xF0\x9F\x98", {R}},
      {"truncated sequence before ASCII", "\xE9\x8Cz", {R, 'z'}},
      {"lead followed by a lead", "\xC3\xC3\xA9", {R, 0xE9}},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.why;
}

TEST(CodepagePosixTest, NeverReadsPastTheCountedLength) {
  // The byte after the counted part would complete the sequence if read.
  const char text[] = "\xE9\x8C\xAF";
  uint16_t out[4] = {};
  ASSERT_EQ(NarrowToUtf16(text, 2, out, 4), 1);
  EXPECT_EQ(out[0], 0xFFFD);
  const uint16_t pair[] = {0xD83D, 0xDE00};
  char narrow[8] = {};
  ASSERT_EQ(Utf16ToNarrow(pair, 1, narrow, 8), 3) << "the high surrogate alone is lone";
  EXPECT_EQ(std::string(narrow, 3), "\xEF\xBF\xBD");
}

TEST(CodepagePosixTest, LoneSurrogatesBecomeEfBfBd) {
  const std::string R = "\xEF\xBF\xBD";
  EXPECT_EQ(ToUtf8({0xD800}), R);
  EXPECT_EQ(ToUtf8({0xDC00, 'a'}), R + "a");
  EXPECT_EQ(ToUtf8({0xDC00, 0xD800}), R + R) << "a reversed pair is two lone surrogates";
  EXPECT_EQ(ToUtf8({0xD800, 0xD800, 0xDC00}), R + "\xF0\x90\x80\x80");
}

TEST(CodepagePosixTest, OutputThatDoesNotFitAPairOrSequenceFails) {
  uint16_t wide[1];
  EXPECT_EQ(NarrowToUtf16("\xF0\x90\x80\x80", 4, wide, 1), 0);
  char narrow[2];
  const uint16_t cjk[] = {0x932F};
  EXPECT_EQ(Utf16ToNarrow(cjk, 1, narrow, 2), 0);
}

TEST(CodepagePosixTest, EveryScalarValueRoundTrips) {
  std::vector<uint16_t> units;
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp >= 0x10000) {
      units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  const std::string utf8 = ToUtf8(units);
  EXPECT_EQ(ToUtf16(utf8), units);
}

}  // namespace
