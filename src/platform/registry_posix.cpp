#include "platform/registry.h"

namespace platform {

// There is no registry here.
bool ReadMachineRegistryText(const char* keyPath, const char* valueName, std::string* out) {
  return false;
}

bool ListMachineRegistrySubkeys(const char* keyPath, std::vector<std::string>* names) {
  names->clear();
  return false;
}

}  // namespace platform
