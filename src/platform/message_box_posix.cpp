#include "platform/message_box.h"

#include <cstdio>

namespace platform {

// No window system is assumed: the message goes to standard error.
void ShowWarning(void* owner, const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
}

}  // namespace platform
