#include "platform/runtime_layout.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/program_path.h"

namespace platform {

const char* const kJvmLibraryName = "libjvm.so";

const char* const kDefaultJreOrder = "cesi";

std::string RuntimeLibraryPath(const std::string& jvmLibrary, const char* name) {
  const size_t file = jvmLibrary.rfind('/');
  const size_t folder = file == std::string::npos || file == 0 ? std::string::npos : jvmLibrary.rfind('/', file - 1);
  if (folder == std::string::npos) return std::string();
  return jvmLibrary.substr(0, folder + 1) + "lib" + name + ".so";
}

// The folder that JDK 8 and older name after the processor.
#if defined(__x86_64__)
#define ZUN_JVM_ARCH "amd64"
#elif defined(__i386__)
#define ZUN_JVM_ARCH "i386"
#elif defined(__aarch64__)
#define ZUN_JVM_ARCH "aarch64"
#elif defined(__arm__)
#define ZUN_JVM_ARCH "arm"
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
#define ZUN_JVM_ARCH "ppc64le"
#else
#define ZUN_JVM_ARCH "unknown"
#endif

// A JDK 9+ root (lib/server), a JDK 8 root (jre/lib/ARCH/server), a JRE 8
// root (lib/ARCH/server), and the bin folder of each; "" covers a home that
// names the library's own folder or its parent.
const char* const kJvmHomeSubfolders[] = {
    "",
    "lib/",
    "jre/lib/" ZUN_JVM_ARCH "/",
    "lib/" ZUN_JVM_ARCH "/",
    "../lib/",
    "../jre/lib/" ZUN_JVM_ARCH "/",
    "../lib/" ZUN_JVM_ARCH "/",
};
const int kJvmHomeSubfolderCount = sizeof kJvmHomeSubfolders / sizeof kJvmHomeSubfolders[0];

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of a path, without the trailing '/'; "/" for the root.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The home of the first `java` on PATH: its links resolved, then the
// folder above "bin" (or the program's own folder when that is not "bin").
std::string JavaHomeFromPath() {
  const std::string program = FindProgramOnPath("java");
  if (program.empty()) return std::string();
  char* real = realpath(program.c_str(), nullptr);
  if (real == nullptr) return std::string();
  const std::string bin = Parent(real);
  std::free(real);
  const size_t slash = bin.rfind('/');
  if (slash != std::string::npos && bin.compare(slash + 1, std::string::npos, "bin") == 0)
    return Parent(bin);
  return bin;
}

}  // namespace

// Not checked here: a library for another machine is left to the loader,
// whose refusal the launch reports as an invalid runtime.
bool IsLibraryOfOwnMachine(const char* path) { return true; }

std::vector<std::string> DefaultRuntimeHomes() {
  std::vector<std::string> homes;
  const char* const kDefault = "/usr/lib/jvm/default-java";
  if (IsFolder(kDefault)) homes.push_back(kDefault);
  const std::string fromPath = JavaHomeFromPath();
  if (!fromPath.empty()) homes.push_back(fromPath);
  return homes;
}

bool ExternalConfigPath(const std::string& exePath, int which, std::string* name) {
  static const char* const kExtensions[] = {".cfg", ".config"};
  if (which < 0 || which > 1 || exePath.empty()) return false;
  *name = exePath + kExtensions[which];
  return true;
}

}  // namespace platform
