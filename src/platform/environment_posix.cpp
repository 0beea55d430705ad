#include "platform/environment.h"

#include <cstdlib>

namespace platform {

bool GetEnv(const char* name, std::string* value) {
  const char* text = name != nullptr ? std::getenv(name) : nullptr;
  if (text == nullptr) return false;
  value->assign(text);
  return true;
}

bool SetEnv(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return false;
  return setenv(name, value, 1) == 0;
}

}  // namespace platform
