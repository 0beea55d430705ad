/*
 * Exercises the growable element buffers from the outside: how capacity grows, who owns the
 * storage, and what gaps, appends, copies and moves leave behind. Contents are mostly read back
 * through Bytes, which goes by length, so embedded zeros take part in the comparison. The growth
 * and gap tables build a fresh object for each row, because capacity left over from an earlier row
 * would change the result. Growth is checked both from nothing, through SetLength, and from
 * existing storage, through Reserve and Append.
 */
#include "base/buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/wide.h"

namespace {

std::string Bytes(const CByteBuffer& b) { return std::string(b.GetData(), b.GetLength()); }

TEST(GrowthRule, Capacities) {
  struct Row {
    const char* why;
    bool text;  // a text needs n + 1 elements, a buffer n
    int32_t n;
    int32_t capacity;
  };
  // The expected values follow one rule: start at 8, double, and if that is still below the need
  // N, take N + 11 with the low three bits cleared. N = 17: 16 is too small, so 28 & ~7 = 24. A
  // text of 100 needs 101 elements, so 112 & ~7 = 112.
  const Row rows[] = {
      {"buffer of 0 allocates nothing", false, 0, 0},
      {"smallest storage is 8", false, 1, 8},
      {"exactly 8 still fits", false, 8, 8},
      {"one more doubles", false, 9, 16},
      {"doubling too small: N + 11, low bits cleared", false, 17, 24},
      {"N + 11 already a multiple of 8", false, 21, 32},
      {"empty text takes 8", true, 0, 8},
      {"text of 7 plus terminator fits 8", true, 7, 8},
      {"text of 8 needs 9", true, 8, 16},
      {"text of 20: 8, 16, then 32", true, 20, 32},
      {"text of 100 takes 112", true, 100, 112},
  };
  for (const Row& row : rows) {
    if (row.text) {
      CText t;
      t.SetLength(row.n);
      EXPECT_EQ(t.GetCapacity(), row.capacity) << row.why;
      EXPECT_EQ(t.GetString()[row.n], '\0') << row.why;
    } else {
      CByteBuffer b;
      b.SetLength(row.n);
      EXPECT_EQ(b.GetCapacity(), row.capacity) << row.why;
      EXPECT_EQ(b.GetData() == nullptr, row.capacity == 0) << row.why;
    }
  }
}

TEST(GrowthRule, FromExistingCapacity) {
  CByteBuffer b;
  b.Reserve(16);
  ASSERT_EQ(b.GetCapacity(), 16);
  b.Reserve(20);  // doubling is enough
  EXPECT_EQ(b.GetCapacity(), 32);
  b.Reserve(100);  // 64 is not: 111 & ~7
  EXPECT_EQ(b.GetCapacity(), 104);
  b.Reserve(10);  // never shrinks
  EXPECT_EQ(b.GetCapacity(), 104);
  // Reserve raises the capacity only; reserved elements do not count as content.
  EXPECT_EQ(b.GetLength(), 0);
}

TEST(GrowthRule, AppendOneAtATimeDoubles) {
  CByteBuffer b;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 100; ++i) {
    const int32_t before = b.GetCapacity();
    b.Append("x", 1);
    if (b.GetCapacity() != before) capacities.push_back(b.GetCapacity());
  }
  // Needing one element more than a full buffer is always met by doubling, so the N + 11 step is
  // not reached. The storage moves when the length becomes 1, 9, 17, 33 and 65.
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 16, 32, 64, 128}));
  EXPECT_EQ(b.GetLength(), 100);
}

TEST(Buffer, NullZeroHasNoStorageAndDetachesNull) {
  CByteBuffer b(nullptr, 0);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0);
  EXPECT_EQ(b.Detach(), nullptr);
  CPointerArray p;
  EXPECT_EQ(p.GetData(), nullptr);
  EXPECT_EQ(p.GetCapacity(), 0);
}

TEST(Buffer, DetachHandsOverStorageAndEmpties) {
  CByteBuffer b("a\0bc", 4);
  EXPECT_EQ(Bytes(b), std::string("a\0bc", 4));
  char* data = b.Detach();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, 4), std::string("a\0bc", 4));
  // Detach makes the caller the owner, and the storage is released with free, so it has to come
  // from the malloc family.
  std::free(data);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetLength(), 0);
  EXPECT_EQ(b.GetCapacity(), 0);
  b.Append("xy", 2);  // usable again
  EXPECT_EQ(Bytes(b), "xy");
}

TEST(Buffer, ShorterKeepsStorageAndContent) {
  CByteBuffer b("abcdefghij", 10);
  const int32_t capacity = b.GetCapacity();
  b.SetLength(3);
  EXPECT_EQ(b.GetCapacity(), capacity);
  // The length goes back up within the same storage, so the bytes at 3 to 9 reappear. A text would
  // differ here, since shortening it writes a terminator at index 3.
  b.SetLength(10);
  EXPECT_EQ(Bytes(b), "abcdefghij");  // content below the length stays
}

TEST(Buffer, OpenGap) {
  struct Row {
    const char* why;
    int32_t p, n;
    const char* expected;
  };
  const Row rows[] = {
      {"middle", 2, 3, "abXYZcdef"},
      {"front", 0, 3, "XYZabcdef"},
      {"p = length appends", 6, 3, "abcdefXYZ"},
      {"p past the end is clipped to the end", 50, 3, "abcdefXYZ"},
      {"negative p is clipped to the front", -4, 3, "XYZabcdef"},
      {"empty gap changes nothing", 3, 0, "abcdef"},
  };
  for (const Row& row : rows) {
    CByteBuffer b("abcdef", 6);
    // The returned pointer is at the clipped position, so write through it and not through
    // GetData() + p: for p = 50 the gap starts at index 6. The gap is the caller's to fill.
    char* gap = b.OpenGap(row.p, row.n);
    std::memcpy(gap, "XYZ", static_cast<size_t>(row.n));
    EXPECT_EQ(Bytes(b), row.expected) << row.why;

    CText t("abcdef");
    std::memcpy(t.OpenGap(row.p, row.n), "XYZ", static_cast<size_t>(row.n));
    // The comparison reads up to the terminator, so it also shows that the terminator moved up
    // with the tail.
    EXPECT_STREQ(t.GetString(), row.expected) << row.why << " (text, terminated)";

    CWideText w(W(u"abcdef"));
    WChar16* wideGap = w.OpenGap(row.p, row.n);
    for (int32_t i = 0; i < row.n; ++i) wideGap[i] = static_cast<WChar16>("XYZ"[i]);
    CText back;
    back.AssignFromWide(w.GetString());
    EXPECT_STREQ(back.GetString(), row.expected) << row.why << " (wide)";
  }
}

TEST(Buffer, AppendFromItselfSurvivesTheMove) {
  CByteBuffer b("01234567", 8);  // full: the next append reallocates
  ASSERT_EQ(b.GetCapacity(), 8);
  b.Append(b);
  EXPECT_EQ(Bytes(b), "0123456701234567");
  // The buffer is full again, 16 of 16, and this time the source starts inside the storage that
  // the append has to replace.
  b.Append(b.GetData() + 4, 4);
  EXPECT_EQ(Bytes(b), "01234567012345674567");
}

TEST(Buffer, GetAt) {
  const CByteBuffer b("abc", 3);
  const struct {
    int32_t index;
    // The extreme indexes would expose a bounds check whose arithmetic overflows.
    char expected;
  } rows[] = {{-1, '?'}, {0, 'a'}, {2, 'c'}, {3, '?'}, {INT32_MAX, '?'}, {INT32_MIN, '?'}};
  for (const auto& row : rows) EXPECT_EQ(b.GetAt(row.index, '?'), row.expected) << row.index;
  CWideText w(W(u"xy"));
  EXPECT_EQ(w.GetAt(1, 0), u'y');
  // The default differs from 0 on purpose: with 0, reading the terminator by mistake would look
  // the same as getting the default.
  EXPECT_EQ(w.GetAt(2, 0xFFFF), 0xFFFF);  // the terminator is not an element
}

TEST(Buffer, CopiesAreDeepAndMovesEmptyTheSource) {
  CByteBuffer a("abc", 3);
  CByteBuffer b(a);
  b.GetData()[0] = 'X';
  EXPECT_EQ(Bytes(a), "abc");
  a = b;
  EXPECT_EQ(Bytes(a), "Xbc");
  CByteBuffer c(static_cast<CByteBuffer&&>(a));
  EXPECT_EQ(Bytes(c), "Xbc");
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 0);
}

TEST(PointerArray, EntriesHoldPointers) {
  // The operand of sizeof is not evaluated, so no array is built here.
  static_assert(sizeof(*CPointerArray().GetData()) >= sizeof(void*), "a pointer must fit");
  int values[3] = {};
  CPointerArray p;
  for (int& v : values) {
    const intptr_t address = reinterpret_cast<intptr_t>(&v);
    p.Append(&address, 1);
  }
  ASSERT_EQ(p.GetLength(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<int*>(p.GetData()[i]), &values[i]);
}

TEST(Buffer, RefViewsWithoutOwning) {
  const char data[] = "hello";
  CBufferRef<char> r(data, 5);
  EXPECT_EQ(r.GetData(), data);
  EXPECT_EQ(r.GetLength(), 5);
  // A null pointer forces the length to 0, whatever length was claimed, so a loop over the
  // reference does not touch null.
  CBufferRef<char> bad(nullptr, 5);
  EXPECT_EQ(bad.GetLength(), 0);

  EXPECT_EQ(CTextRef("abc").GetLength(), 3);  // -1 measures
  EXPECT_EQ(CTextRef("abc", 2).GetLength(), 2);
  EXPECT_EQ(CTextRef(nullptr).GetLength(), 0);
  const CText text("a\0b", 3);
  const CTextRef ofText(text);  // any buffer, keeping its length
  EXPECT_EQ(ofText.GetData(), text.GetData());
  EXPECT_EQ(ofText.GetLength(), 3);
}

}  // namespace
