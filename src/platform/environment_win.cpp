// The run-time library keeps its own copy of the environment, read by getenv
// and changed by _putenv, which passes each change on to the process
// environment block. _putenv cannot hold an empty value ("NAME=" removes the
// variable), so an empty value lives only in the process block, where
// SetEnvironmentVariableA puts it and GetEnvironmentVariableA finds it.
#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool GetEnv(const char* name, std::string* value) {
  if (name == nullptr) return false;
  if (const char* text = std::getenv(name)) {
    value->assign(text);
    return true;
  }
  // Not in the run-time copy: set with an empty value, or not set at all.
  char probe[1];
  SetLastError(ERROR_SUCCESS);
  if (GetEnvironmentVariableA(name, probe, sizeof probe) == 0 && GetLastError() == ERROR_SUCCESS) {
    value->clear();
    return true;
  }
  return false;
}

bool SetEnv(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || name[0] == '\0' || std::strchr(name, '=') != nullptr)
    return false;
  std::string assignment = std::string(name) + '=' + value;
  if (_putenv(assignment.c_str()) != 0) return false;
  return SetEnvironmentVariableA(name, value) != 0;
}

}  // namespace platform
