// The seal check and the program-image reading under it, over a whole
// hostile file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "launch/integrity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  integrity::CImageInfo info;
  if (integrity::ReadImageInfo(data, size, &info) && info.end > size) std::abort();
  (void)integrity::CheckSeal(data, size);
  return 0;
}
