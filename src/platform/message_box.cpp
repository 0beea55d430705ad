#include "platform/message_box.h"

#include <cstdio>

namespace platform {

void WriteWarningLine(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
}

}  // namespace platform
