// Registry texts under HKEY_LOCAL_MACHINE.
#pragma once
#include <string>

namespace platform {

// Reads the value `valueName` of the key `keyPath` below HKEY_LOCAL_MACHINE
// into a 260-byte buffer (RegOpenKeyExA with KEY_READ and no view flag: the
// 32-bit view for a 32-bit program, the native view for a 64-bit one). True
// with the text up to its terminator; false when the key or value is
// missing or the value holds no terminator within its 260 bytes. Platforms
// without a registry always answer false.
[[nodiscard]] bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out);

}  // namespace platform
