#include "platform/library_search.h"

#include <string>

#include "platform/dynamic_library.h"
#include "platform/environment.h"

namespace platform {

void ExtendLibrarySearchPath(const char* folder) {
  std::string path;
  (void)GetEnv("PATH", &path);
  path += ';';
  path += folder != nullptr ? folder : "";
  (void)SetEnv("PATH", path.c_str());
}

// LoadLibraryA itself searches PATH.
void* OpenLibraryInSearchPath(const char* path) { return OpenLibrary(path); }

}  // namespace platform
