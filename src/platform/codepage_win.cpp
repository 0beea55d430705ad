#include "platform/codepage.h"

#include <windows.h>

namespace platform {

// uint16_t and wchar_t are the same 16-bit unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 units must be wchar_t");

int NarrowToUtf16(const char* in, int inLen, uint16_t* out, int outSize) {
  if (out == nullptr) outSize = 0;
  return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, in, inLen, reinterpret_cast<wchar_t*>(out),
                             outSize);
}

int Utf16ToNarrow(const uint16_t* in, int inLen, char* out, int outSize) {
  if (out == nullptr) outSize = 0;
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(in), inLen, out, outSize,
                             nullptr, nullptr);
}

}  // namespace platform
