#include "platform/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"

namespace platform {

std::string FindProgramOnPath(const char* name) {
  std::string path;
  if (name == nullptr || name[0] == '\0' || !GetEnv("PATH", &path)) return std::string();
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(at, end - at);
    at = end + 1;
    if (folder.empty()) continue;
    const std::string program = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat info;
    if (stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(program.c_str(), X_OK) == 0)
      return program;
  }
  return std::string();
}

}  // namespace platform
