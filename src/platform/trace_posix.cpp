#include "platform/trace.h"

#include <cstdio>

namespace platform {

void WriteTraceLine(const char* line) { std::fprintf(stderr, "%s\n", line); }

}  // namespace platform
