// A list of narrow strings kept back to back in one pool.
#pragma once

#include <cstdint>

#include "base/buffer.h"
#include "base/text.h"

// The inherited CPointerArray holds, for entry i, the offset of its first
// character in the pool; each entry is followed by a zero byte. Offsets,
// not addresses, because the pool moves when it grows: take addresses only
// after the last addition.
class CTextList : public CPointerArray {
 public:
  CTextList() {}

  // Appends an entry: the text up to its length (a plain string: up to its
  // terminator; null: an empty entry), then a zero byte.
  void Add(const CTextRef& text);

  int32_t GetCount() const { return GetLength(); }
  // The address of entry i in the pool, valid until the next Add; null when
  // i is outside [0, count).
  const char* GetEntry(int32_t i) const;

 private:
  CByteBuffer m_pool;
};
