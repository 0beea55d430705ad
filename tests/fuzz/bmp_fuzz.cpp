// The splash picture's BMP reading: an accepted file gives a resource that
// is never larger than the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zunpack/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bmp(reinterpret_cast<const char*>(data), size);
  std::string resource, error;
  if (zunpack::BitmapResourceFromBmp(bmp, &resource, &error) && resource.size() > bmp.size()) std::abort();
  return 0;
}
