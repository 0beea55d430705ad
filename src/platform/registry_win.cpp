#include "platform/registry.h"

#include <windows.h>

#include <cstring>

namespace platform {

bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out) {
  if (keyPath == nullptr) return false;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[260];
  DWORD size = sizeof buffer;
  // A value larger than the buffer fails with ERROR_MORE_DATA.
  const LONG status = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || size > sizeof buffer) return false;
  // The stored bytes need not end in a zero; without one there is no text.
  const void* zero = std::memchr(buffer, 0, size);
  if (zero == nullptr) return false;
  out->assign(buffer, static_cast<const char*>(zero) - buffer);
  return true;
}

}  // namespace platform
