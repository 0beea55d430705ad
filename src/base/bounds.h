// The range check of every parser of outside bytes. Header-only and free of
// dependencies, so that the platform layer can use it too.
#pragma once

#include <cstdint>

namespace bounds {

// True when [offset, offset + length) lies within `size` bytes. Signed
// callers may pass their values as they are: a negative offset or length
// converts to a value beyond any size and so lies outside.
constexpr bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace bounds
