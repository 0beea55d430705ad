#include "platform/message_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {

#if defined(ZUN_CONSOLE_PROGRAM)
// The console twin of the launcher: the line goes to standard error. A
// console shows it as UTF-16, whatever its output code page; redirected,
// the narrow bytes go out as they are.
void ShowWarning(void* owner, const char* text, const char* caption) {
  const std::string line = std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "");
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    const int length = static_cast<int>(line.size());
    const int units = NarrowToUtf16(line.data(), length, nullptr, 0);
    std::vector<uint16_t> wide(static_cast<size_t>(units) + 1);
    const int written = NarrowToUtf16(line.data(), length, wide.data(), units);
    wide[static_cast<size_t>(written)] = '\n';
    DWORD done = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(written + 1), &done, nullptr);
    return;
  }
  WriteWarningLine(text, caption);
}
#else
void ShowWarning(void* owner, const char* text, const char* caption) {
  MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK | MB_ICONWARNING);
}
#endif

}  // namespace platform
