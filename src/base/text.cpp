#include "base/text.h"

#include <cstdio>

#include "base/ascii.h"
#include "platform/codepage.h"
#include "platform/string_table.h"

namespace {

int CompareRanges(const char* a, int32_t aLength, const char* b, int32_t bLength, bool noCase) {
  const int32_t shorter = aLength < bLength ? aLength : bLength;
  int32_t i = 0;
  while (i < shorter && (a[i] == b[i] || (noCase && ascii::ToLower(a[i]) == ascii::ToLower(b[i])))) ++i;
  const signed char left = i < aLength ? static_cast<signed char>(a[i]) : 0;
  const signed char right = i < bLength ? static_cast<signed char>(b[i]) : 0;
  return left - right;
}

// Position of the first zero in [0, length), or length.
template <typename T>
int32_t FirstZero(const T* data, int32_t length) {
  int32_t i = 0;
  while (i < length && data[i] != 0) ++i;
  return i;
}

// Largest text Format retries for when the C library reports truncation
// without the needed size (the old -1 convention).
constexpr int32_t kFormatLimit = 16 * 1024 * 1024;

}  // namespace

CTextRef::CTextRef(const char* text, int32_t length) {
  if (text == nullptr) return;
  m_data = const_cast<char*>(text);
  if (length < 0) {
    size_t n = std::strlen(text);
    if (n > INT32_MAX) base_detail::AbortOutOfMemory();
    length = static_cast<int32_t>(n);
  }
  m_length = length;
}

CText CText::Left(int32_t n) const {
  if (n < 0 || n > m_length) n = m_length;
  return CText(m_data, n);
}

CText CText::Mid(int32_t from) const { return Mid(from, -1); }

CText CText::Mid(int32_t from, int32_t n) const {
  if (from < 0) from = 0;
  if (from >= m_length) return CText();
  const int32_t rest = m_length - from;
  if (n < 0 || n > rest) n = rest;
  return CText(m_data + from, n);
}

CText CText::Right(int32_t n) const {
  if (n <= 0) return CText();
  if (n > m_length) n = m_length;
  return CText(m_data + (m_length - n), n);
}

int CText::Compare(const char* text) const {
  return Compare(CTextRef(text));
}

int CText::Compare(const CBufferRef<char>& other) const {
  return CompareRanges(m_data, m_length, other.GetData(), other.GetLength(), false);
}

int CText::CompareNoCase(const char* text) const {
  return CompareNoCase(CTextRef(text));
}

int CText::CompareNoCase(const CBufferRef<char>& other) const {
  return CompareRanges(m_data, m_length, other.GetData(), other.GetLength(), true);
}

void CText::Format(const char* format, ...) {
  if (m_capacity < 1024) Grow(1024);
  if (format == nullptr) {
    SetLength(0);
    return;
  }
  for (;;) {
    va_list args;
    va_start(args, format);
    const int produced = std::vsnprintf(m_data, static_cast<size_t>(m_capacity), format, args);
    va_end(args);
    if (produced >= 0 && produced < m_capacity) {
      SetLength(produced);
      return;
    }
    if (produced >= 0) {
      Grow(static_cast<int64_t>(produced) + 1);
    } else if (m_capacity < kFormatLimit) {
      // Either a format error or a C library that reports truncation as -1:
      // retry with twice the room, up to a limit, then give up.
      Grow(static_cast<int64_t>(m_capacity) * 2);
    } else {
      SetLength(0);
      return;
    }
  }
}

void CText::AssignFromWide(const WChar16* text, int32_t count) {
  const int needed = text != nullptr && count != 0 ? platform::Utf16ToNarrow(text, count, nullptr, 0) : 0;
  if (needed <= 0) {
    SetLength(0);
    return;
  }
  SetLength(needed);
  int written = platform::Utf16ToNarrow(text, count, m_data, needed + 1);
  if (written < 0 || written > needed) written = 0;
  SetLength(FirstZero(m_data, written));
}

bool CText::LoadFromStringTable(int id, void* module) {
  SetLength(0);
  const uint16_t resourceId = static_cast<uint16_t>(id);
  const uint16_t* units = nullptr;
  int total = 0;
  if (!platform::FindStringTableBlock(resourceId / 16 + 1, module, &units, &total)) return false;
  if (units == nullptr || total < 0) total = 0;
  // 16 counted strings back to back; a position outside the block reads as
  // an empty entry.
  int64_t position = 0;
  for (int skip = resourceId % 16; skip > 0; --skip)
    position += (position < total ? units[position] : 0) + 1;
  if (position >= total) return true;
  int64_t count = units[position];
  if (count > total - position - 1) count = total - position - 1;
  AssignFromWide(units + position + 1, static_cast<int32_t>(count));
  return true;
}

CText operator+(const char* left, const CText& right) {
  CText result(left);
  result.Append(right);
  return result;
}

CText operator+(const CText& left, const char* right) {
  CText result(left);
  result.Append(right);
  return result;
}

CText operator+(const CText& left, const CText& right) {
  CText result(left);
  result.Append(right);
  return result;
}

void CWideText::AssignFromNarrow(const char* text, int32_t count) {
  const int needed = text != nullptr && count != 0 ? platform::NarrowToUtf16(text, count, nullptr, 0) : 0;
  if (needed <= 0) {
    SetLength(0);
    return;
  }
  SetLength(needed);
  int written = platform::NarrowToUtf16(text, count, m_data, needed + 1);
  if (written < 0 || written > needed) written = 0;
  SetLength(FirstZero(m_data, written));
}
