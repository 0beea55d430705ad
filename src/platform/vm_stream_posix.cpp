#include "platform/vm_stream.h"

#include <cstdio>

namespace platform {

void WriteVmStream(void* stream, const char* text, size_t length) {
  if (stream == nullptr || length == 0) return;
  std::FILE* file = static_cast<std::FILE*>(stream);
  (void)std::fwrite(text, 1, length, file);
  std::fflush(file);
}

}  // namespace platform
