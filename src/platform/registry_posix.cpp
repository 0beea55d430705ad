#include "platform/registry.h"

namespace platform {

// There is no registry here.
bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out) {
  return false;
}

}  // namespace platform
