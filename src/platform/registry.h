// Registry texts under HKEY_LOCAL_MACHINE, read in the registry view of the
// program's own bitness (KEY_WOW64_32KEY for a 32-bit program, also on
// 64-bit Windows; KEY_WOW64_64KEY for a 64-bit one). Platforms without a
// registry always answer false.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Reads the value `valueName` of the key `keyPath` below HKEY_LOCAL_MACHINE
// into a 260-byte buffer (RegOpenKeyExA with KEY_READ). True with the text
// up to its terminator; false when the key or value is missing or the
// value holds no terminator within its 260 bytes.
[[nodiscard]] bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out);

// The names of the sub-keys of `keyPath` below HKEY_LOCAL_MACHINE, in the
// registry's order. False when the key is missing.
[[nodiscard]] bool ListMachineRegistrySubkeys(const char* keyPath, std::vector<std::string>* names);

}  // namespace platform
