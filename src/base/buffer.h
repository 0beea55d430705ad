// Owning, growable arrays of plain elements and a non-owning view of them.
//
//  CBufferRef<T>  (data, length) of someone else's elements; never frees.
//  CBuffer<T>     the same fields plus a capacity; owns its storage.
//  CByteBuffer    CBuffer<char>: raw bytes, no terminator.
//  CPointerArray  CBuffer<intptr_t>: entries wide enough for a pointer.
//
// Storage comes from realloc in units of capacity * sizeof(T) and goes back
// with free; a pointer handed out by Detach is released by its new owner
// with free. Capacity never shrinks: only destruction and Detach release it.
//
// Growth rule, for a needed count N: nothing when N <= capacity; otherwise
// the capacity becomes at least 8, then doubles if N is still larger, then
// becomes (N + 11) & ~7 if N is larger still.
//
// Out of memory: these types have no error path. When storage cannot be
// obtained, or a requested size cannot be represented (it overflows the
// 32-bit count or the address space), a short message goes to standard
// error and the process aborts. Nothing here throws, so the types are safe
// inside native methods called by the Java VM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace base_detail {

// Applies the growth rule to *capacity for `needed` elements of
// `elementSize` bytes and reallocs `data` to match. Returns the (possibly
// moved) storage; aborts the process when it cannot be had.
void* GrowStorage(void* data, int32_t* capacity, int64_t needed, size_t elementSize);

// Writes "zun: out of memory" to standard error and aborts.
[[noreturn]] void AbortOutOfMemory();

// True when p lies inside [begin, begin + count), compared as addresses.
inline bool PointsInto(const void* p, const void* begin, size_t bytes) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
  return begin != nullptr && a >= b && a - b < bytes;
}

}  // namespace base_detail

// A read-only view of `length` elements at `data`, owned elsewhere.
template <typename T>
class CBufferRef {
  static_assert(std::is_trivially_copyable<T>::value, "elements are copied as bytes");

 public:
  CBufferRef() : m_data(nullptr), m_length(0) {}
  // A negative length or a null pointer gives an empty view.
  CBufferRef(const T* data, int32_t length)
      : m_data(const_cast<T*>(data)), m_length(data != nullptr && length > 0 ? length : 0) {}
  virtual ~CBufferRef() {}

  const T* GetData() const { return m_data; }
  int32_t GetLength() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }

 protected:
  // Not const: CBuffer writes through it. A CBufferRef itself never does.
  T* m_data;
  int32_t m_length;
};

template <typename T>
class CBuffer : public CBufferRef<T> {
 public:
  // Empty, without storage.
  CBuffer() : m_capacity(0) {}
  // A copy of `count` elements; (null, 0) allocates nothing.
  CBuffer(const T* data, int32_t count) : m_capacity(0) { Append(data, count); }
  CBuffer(const CBuffer& other) : CBufferRef<T>(), m_capacity(0) { Append(other.m_data, other.m_length); }
  CBuffer(CBuffer&& other) noexcept : CBufferRef<T>(), m_capacity(0) { Swap(other); }
  CBuffer& operator=(const CBuffer& other) {
    if (this != &other) {
      SetLength(0);
      Append(other.m_data, other.m_length);
    }
    return *this;
  }
  // The source is left empty, as after Detach.
  CBuffer& operator=(CBuffer&& other) noexcept {
    if (this != &other) {
      CBuffer gone;
      gone.Swap(other);
      Swap(gone);
    }
    return *this;
  }
  ~CBuffer() override { std::free(this->m_data); }

  // Grows by the growth rule to hold n elements and sets the length to n;
  // elements below n keep their values. A negative n counts as 0.
  virtual void SetLength(int32_t n) {
    if (n < 0) n = 0;
    Grow(n);
    this->m_length = n;
  }

  // Grows the capacity by the growth rule to at least n; length unchanged.
  void Reserve(int32_t n) { Grow(n); }

  // Hands the storage to the caller, who releases it with free, and leaves
  // this object empty (null, 0, 0).
  [[nodiscard]] T* Detach() {
    T* data = this->m_data;
    this->m_data = nullptr;
    this->m_length = 0;
    m_capacity = 0;
    return data;
  }

  using CBufferRef<T>::GetData;
  T* GetData() { return this->m_data; }
  int32_t GetCapacity() const { return m_capacity; }

  // Lengthens the buffer by n (through SetLength), moves the elements from p
  // on up by n and returns the address of the n-element gap at p for the
  // caller to fill. p is clipped to [0, length]; n < 0 counts as 0.
  T* OpenGap(int32_t p, int32_t n) {
    const int32_t length = this->m_length;
    if (p < 0) p = 0;
    if (p > length) p = length;
    if (n < 0) n = 0;
    SetLength(CheckedSum(length, n));
    if (n > 0 && p < length)
      std::memmove(this->m_data + p + n, this->m_data + p,
                   static_cast<size_t>(length - p) * sizeof(T));
    return this->m_data + p;
  }

  // Appends `count` elements from `data`, which may lie inside this buffer.
  void Append(const T* data, int32_t count) {
    if (data == nullptr || count <= 0) return;
    const int32_t length = this->m_length;
    const bool inside = base_detail::PointsInto(data, this->m_data,
                                                static_cast<size_t>(m_capacity) * sizeof(T));
    const ptrdiff_t offset = inside ? data - this->m_data : 0;
    SetLength(CheckedSum(length, count));
    if (inside) data = this->m_data + offset;  // the storage may have moved
    std::memmove(this->m_data + length, data, static_cast<size_t>(count) * sizeof(T));
  }
  void Append(const CBufferRef<T>& other) { Append(other.GetData(), other.GetLength()); }

  // The element at index, or `fallback` when index is outside [0, length).
  T GetAt(int32_t index, T fallback) const {
    return index >= 0 && index < this->m_length ? this->m_data[index] : fallback;
  }

 protected:
  // Applies the growth rule for `needed` elements.
  void Grow(int64_t needed) {
    if (needed <= m_capacity) return;
    this->m_data = static_cast<T*>(
        base_detail::GrowStorage(this->m_data, &m_capacity, needed, sizeof(T)));
  }

  static int32_t CheckedSum(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX) base_detail::AbortOutOfMemory();
    return static_cast<int32_t>(sum);
  }

  void Swap(CBuffer& other) noexcept {
    T* data = this->m_data;
    const int32_t length = this->m_length, capacity = m_capacity;
    this->m_data = other.m_data;
    this->m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_data = data;
    other.m_length = length;
    other.m_capacity = capacity;
  }

  int32_t m_capacity;
};

typedef CBuffer<char> CByteBuffer;
typedef CBuffer<intptr_t> CPointerArray;
