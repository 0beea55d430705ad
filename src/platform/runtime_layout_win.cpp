#include "platform/runtime_layout.h"

namespace platform {

const char* const kJvmLibraryName = "jvm.dll";

const char* const kDefaultJreOrder = "csie";

// A JRE root or its bin folder, a JDK root (jre\bin), and a JDK's bin
// folder (..\jre\bin); the library itself lies one level further down, in
// client, server or classic.
const char* const kJvmHomeSubfolders[] = {"", "bin\\", "jre\\bin\\", "..\\jre\\bin\\"};
const int kJvmHomeSubfolderCount = sizeof kJvmHomeSubfolders / sizeof kJvmHomeSubfolders[0];

std::vector<std::string> DefaultRuntimeHomes() { return std::vector<std::string>(); }

bool ExternalConfigPath(const std::string& exePath, int which, std::string* name) {
  static const char* const kExtensions[] = {".cfg", ".config"};
  // MAX_PATH, the size of the buffers the file calls are given.
  const size_t kPathLimit = 260;
  if (which < 0 || which > 1 || exePath.size() < 4) return false;
  std::string candidate = exePath.substr(0, exePath.size() - 4) + kExtensions[which];
  if (candidate.size() + 1 > kPathLimit) return false;
  *name = candidate;
  return true;
}

}  // namespace platform
