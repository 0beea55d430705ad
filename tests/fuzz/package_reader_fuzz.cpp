// What `zunpack --list` reads: a whole generated executable, hostile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zunpack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zunpack::CPackageInfo info;
  std::string error;
  (void)zunpack::ReadPackage(std::string(reinterpret_cast<const char*>(data), size), &info, &error);
  return 0;
}
