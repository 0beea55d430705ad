#include "platform/trace.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// "<executable>.trace.log", opened once for appending; null when it cannot be.
std::FILE* TraceFile() {
  static std::FILE* file = [] {
    char path[MAX_PATH + 16];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return static_cast<std::FILE*>(nullptr);
    std::strcpy(path + n, ".trace.log");
    return std::fopen(path, "ab");
  }();
  return file;
}

}  // namespace

void WriteTraceLine(const char* line) {
  OutputDebugStringA(line);
  OutputDebugStringA("\n");
  if (std::FILE* file = TraceFile()) {
    std::fprintf(file, "%s\r\n", line);
    std::fflush(file);
  }
}

}  // namespace platform
