// Owning text over one template, and a non-owning view of narrow text.
//
//  CTextRef         a CBufferRef<char> that can also be made from a plain
//                   zero-terminated string; lets a function take any text.
//  CTextBuffer<T>   a CBuffer<T> that always ends in a zero element.
//  CText            8-bit text in the narrow encoding (the ANSI code page on
//                   Windows, UTF-8 elsewhere).
//  CWideText        UTF-16 code units (WChar16), the unit of Java strings.
//
// A text has storage from the end of its constructor on (at least 8
// elements), capacity >= length + 1, and element[length] == 0; only Detach
// and moving from it leave it without storage, and it regrows on next use.
// A length given explicitly may cover embedded zero elements; a length of
// -1 means "up to the first zero element", and a null pointer then counts
// as empty. 8-bit characters compare as signed values.
//
// Storage, growth and out-of-memory behaviour are those of CBuffer
// (base/buffer.h): realloc/free, and an abort with a message on standard
// error when storage cannot be had.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/buffer.h"

// One UTF-16 code unit. The same type as JNI's jchar, so Java string
// characters pass without casts.
typedef uint16_t WChar16;

#if defined(__GNUC__) && defined(__MINGW_PRINTF_FORMAT)
#define ZUN_PRINTF_LIKE(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define ZUN_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define ZUN_PRINTF_LIKE(f, a)
#endif

// A view of narrow text owned elsewhere.
class CTextRef : public CBufferRef<char> {
 public:
  // A negative length measures up to the first zero byte; null is empty.
  CTextRef(const char* text, int32_t length = -1);
  CTextRef(const CBufferRef<char>& other) : CBufferRef<char>(other) {}
};

template <typename T>
class CTextBuffer : public CBuffer<T> {
 public:
  // Empty: storage of 8 and a terminator.
  CTextBuffer() { SetLength(0); }
  // A terminated copy of `length` elements, or up to the first zero when
  // length is negative; a null pointer gives the empty text.
  CTextBuffer(const T* text, int32_t length) {
    SetLength(0);
    Append(text, length < 0 ? Measure(text) : length);
  }
  CTextBuffer(const CTextBuffer& other) : CTextBuffer(other.m_data, other.m_length) {}
  CTextBuffer(CTextBuffer&& other) noexcept : CBuffer<T>(static_cast<CBuffer<T>&&>(other)) {}
  CTextBuffer& operator=(const CTextBuffer& other) {
    if (this != &other) Assign(other.m_data, other.m_length);
    return *this;
  }
  CTextBuffer& operator=(CTextBuffer&& other) noexcept {
    CBuffer<T>::operator=(static_cast<CBuffer<T>&&>(other));
    return *this;
  }

  // Grows to hold n + 1 elements, sets the length to n and writes the
  // terminator at n. A negative n counts as 0.
  void SetLength(int32_t n) override {
    if (n < 0) n = 0;
    this->Grow(static_cast<int64_t>(n) + 1);
    this->m_length = n;
    this->m_data[n] = 0;
  }

  // The content as a zero-terminated string; never null (an empty string
  // for a text left without storage by Detach or a move).
  const T* GetString() const {
    static const T kEmpty[1] = {0};
    return this->m_data != nullptr ? this->m_data : kEmpty;
  }

  using CBuffer<T>::Append;
  // Appends up to the terminator of `text` (null: nothing).
  void Append(const T* text) { Append(text, Measure(text)); }

  // Replaces the content with `length` elements of `text`, which may lie
  // inside this text.
  void Assign(const T* text, int32_t length) {
    if (text == nullptr || length <= 0) {
      SetLength(0);
    } else if (base_detail::PointsInto(text, this->m_data,
                                       static_cast<size_t>(this->m_capacity) * sizeof(T))) {
      std::memmove(this->m_data, text, static_cast<size_t>(length) * sizeof(T));
      SetLength(length);
    } else {
      SetLength(0);
      Append(text, length);
    }
  }

  // Nothing when p >= length, p < 0 or n <= 0; removes n elements at p when
  // p + n < length; otherwise truncates to p.
  void Delete(int32_t p, int32_t n) {
    const int32_t length = this->m_length;
    if (p < 0 || p >= length || n <= 0) return;
    if (static_cast<int64_t>(p) + n < length) {
      std::memmove(this->m_data + p, this->m_data + p + n,
                   static_cast<size_t>(length - p - n) * sizeof(T));
      SetLength(length - n);
    } else {
      SetLength(p);
    }
  }

  // Removes the leading run of c.
  void TrimLeft(T c) {
    int32_t run = 0;
    while (run < this->m_length && this->m_data[run] == c) ++run;
    Delete(0, run);
  }

  // Replaces every `from` within the length by `to`, in place.
  void ReplaceChar(T from, T to) {
    for (int32_t i = 0; i < this->m_length; ++i)
      if (this->m_data[i] == from) this->m_data[i] = to;
  }

 protected:
  static int32_t Measure(const T* text) {
    if (text == nullptr) return 0;
    int64_t n = 0;
    while (text[n] != 0) ++n;
    if (n > INT32_MAX) base_detail::AbortOutOfMemory();
    return static_cast<int32_t>(n);
  }
};

class CText : public CTextBuffer<char> {
 public:
  CText() {}
  // Implicit, so that a literal passes wherever a CText is wanted.
  CText(const char* text, int32_t length = -1) : CTextBuffer<char>(text, length) {}
  explicit CText(const CBufferRef<char>& other)
      : CTextBuffer<char>(other.GetData(), other.GetLength()) {}
  CText(const CText& other) = default;
  CText(CText&& other) noexcept = default;
  CText& operator=(const CText& other) = default;
  CText& operator=(CText&& other) noexcept = default;
  // SetLength(0), then the characters up to the terminator.
  CText& operator=(const char* text) {
    Assign(text, Measure(text));
    return *this;
  }

  // The first n characters; all of them when n >= length or n < 0.
  CText Left(int32_t n) const;
  // From index `from` to the end; empty when from >= length.
  CText Mid(int32_t from) const;
  // n characters from index `from`, cut at the end; empty when
  // from >= length; n < 0 means to the end.
  CText Mid(int32_t from, int32_t n) const;
  // The last n characters; all when n >= length, none when n <= 0.
  CText Right(int32_t n) const;

  // 0 when equal; otherwise the difference of the first differing
  // characters as signed bytes, a character past either end counting as 0.
  // A null string counts as empty.
  int Compare(const char* text) const;
  int Compare(const CBufferRef<char>& other) const;
  // As Compare, but ASCII letters match regardless of case; the result at
  // a mismatch is still the difference of the characters as stored.
  int CompareNoCase(const char* text) const;
  int CompareNoCase(const CBufferRef<char>& other) const;
  bool operator==(const char* text) const { return Compare(text) == 0; }
  bool operator!=(const char* text) const { return Compare(text) != 0; }

  // Replaces the content with printf-formatted text. Reserves 1024
  // characters first and grows to fit a longer result, so it never writes
  // past the storage; empty when the format is null or invalid. The
  // arguments must not point into this text.
  void Format(const char* format, ...) ZUN_PRINTF_LIKE(2, 3);

  // Replaces the content with the narrow form of `count` UTF-16 units
  // (-1: up to the terminator). The text ends at the first zero produced.
  void AssignFromWide(const WChar16* text, int32_t count = -1);

  // Loads string `id` from the string table of `module` (null: the
  // executable). True with the text loaded (empty for an empty entry);
  // false with an empty text when the table block does not exist.
  [[nodiscard]] bool LoadFromStringTable(int id, void* module = nullptr);
};

CText operator+(const char* left, const CText& right);
CText operator+(const CText& left, const char* right);
CText operator+(const CText& left, const CText& right);

class CWideText : public CTextBuffer<WChar16> {
 public:
  CWideText() {}
  CWideText(const WChar16* text, int32_t length = -1) : CTextBuffer<WChar16>(text, length) {}
  CWideText(const CWideText& other) = default;
  CWideText(CWideText&& other) noexcept = default;
  CWideText& operator=(const CWideText& other) = default;
  CWideText& operator=(CWideText&& other) noexcept = default;

  // Replaces the content with the UTF-16 form of `count` narrow characters
  // (-1: up to the terminator). The text ends at the first zero produced.
  void AssignFromNarrow(const char* text, int32_t count = -1);
};
