#include "platform/process.h"

#include <windows.h>

#include <vector>

namespace platform {

const char kPathSeparator = '\\';
const char kListSeparator = ';';
const unsigned long kMaxPath = 260;

std::string ExecutablePath() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A result that fills the buffer was cut short and names another file.
  if (n == 0 || n >= MAX_PATH) return std::string();
  return std::string(buffer, n);
}

std::string CurrentDirectory() {
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  while (needed != 0) {
    std::vector<char> buffer(needed);
    const DWORD n = GetCurrentDirectoryA(needed, buffer.data());
    if (n == 0) break;
    if (n < needed) return std::string(buffer.data(), n);
    needed = n;  // it grew between the two calls
  }
  return std::string();
}

bool ChangeDirectory(const char* path) { return path != nullptr && SetCurrentDirectoryA(path) != 0; }

unsigned long FullPath(const char* path, char* buffer, unsigned long size) {
  if (path == nullptr) return 0;
  if (buffer == nullptr) size = 0;
  return GetFullPathNameA(path, size, buffer, nullptr);
}

}  // namespace platform
