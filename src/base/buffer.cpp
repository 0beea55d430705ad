#include "base/buffer.h"

#include <cstdio>
#include <cstdlib>

namespace base_detail {

void AbortOutOfMemory() {
  std::fputs("zun: out of memory\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void* GrowStorage(void* data, int32_t* capacity, int64_t needed, size_t elementSize) {
  if (needed <= *capacity) return data;
  int64_t grown = *capacity < 8 ? 8 : *capacity;
  if (needed > grown) {
    grown *= 2;
    // Past the 32-bit count a doubling would fail although the exact size
    // fits; fall through to the exact size instead.
    if (needed > grown || grown > INT32_MAX) grown = (needed + 11) & ~static_cast<int64_t>(7);
  }
  if (grown > INT32_MAX || static_cast<uint64_t>(grown) > SIZE_MAX / elementSize)
    AbortOutOfMemory();
  void* moved = std::realloc(data, static_cast<size_t>(grown) * elementSize);
  if (moved == nullptr) AbortOutOfMemory();
  *capacity = static_cast<int32_t>(grown);
  return moved;
}

}  // namespace base_detail
