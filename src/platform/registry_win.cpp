#include "platform/registry.h"

#include <windows.h>

#include <cstring>

namespace platform {
namespace {

// The view of the program's own bitness, whatever the system's.
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

bool OpenMachineKey(const char* keyPath, HKEY* key) {
  return keyPath != nullptr && RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | kOwnView, key) == ERROR_SUCCESS;
}

}  // namespace

bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out) {
  HKEY key;
  if (!OpenMachineKey(keyPath, &key)) return false;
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

bool ListMachineRegistrySubkeys(const char* keyPath, std::vector<std::string>* names) {
  names->clear();
  HKEY key;
  if (!OpenMachineKey(keyPath, &key)) return false;
  for (DWORD index = 0;; ++index) {
    char name[260];
    DWORD length = sizeof name;
    const LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    names->emplace_back(name, length);
  }
  RegCloseKey(key);
  return true;
}

}  // namespace platform
