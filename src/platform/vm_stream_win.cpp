#include "platform/vm_stream.h"

#include <windows.h>

#include <cstdio>

namespace platform {
namespace {

// Standard error of the universal C runtime, which today's runtimes use.
bool IsUniversalStandardError(void* stream) {
  typedef void*(__cdecl * IobFunction)(unsigned);
  HMODULE crt = GetModuleHandleA("ucrtbase.dll");
  if (crt == nullptr) return false;
  IobFunction iob = reinterpret_cast<IobFunction>(reinterpret_cast<void*>(GetProcAddress(crt, "__acrt_iob_func")));
  return iob != nullptr && iob(2) == stream;
}

}  // namespace

void WriteVmStream(void* stream, const char* text, size_t length) {
  if (length == 0) return;
  const bool error = stream == stderr || IsUniversalStandardError(stream);
  HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    const DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(handle, text, chunk, &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

}  // namespace platform
