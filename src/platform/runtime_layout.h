// Where a Java runtime keeps its VM library, and where the launcher looks
// for its own configuration file: the file names and folder shapes that
// differ between Windows and Linux.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The file name of a Java runtime's VM library: "jvm.dll" on Windows,
// "libjvm.so" elsewhere.
extern const char* const kJvmLibraryName;

// The runtime's own native library `name` ("verify": the bytecode verifier
// of class-file versions before 50; "splashscreen") where the VM whose
// library is at `jvmLibrary` loads it from: the folder above the VM
// library's own ("server", "client"), as the VM derives it, holding
// "lib<name>.so"; on Windows only when that folder is a "bin" folder,
// holding "<name>.dll". Empty when the path has no such folders.
std::string RuntimeLibraryPath(const std::string& jvmLibrary, const char* name);

// The sub-folders of a runtime home (JRE_HOME, JAVA_HOME or a system
// default) that may hold the VM library, in search order, each relative to
// the home and ending in a path separator ("" is the home itself). The
// search tries each one for the library directly inside it and then one
// folder level further down (the "client" or "server" folders).
extern const char* const kJvmHomeSubfolders[];
extern const int kJvmHomeSubfolderCount;

// False when the file at `path` is a program image for another machine
// than this program's (a 64-bit VM library for a 32-bit launcher, or the
// reverse), which the loader could never load; true otherwise, also when
// the file cannot be read or is no program image at all. Windows only;
// elsewhere always true (the loader's refusal is the launch's to report).
[[nodiscard]] bool IsLibraryOfOwnMachine(const char* path);

// The runtime sources tried when the configuration names none (jre_order
// without any of the letters c, s, i, e): "csie" on Windows; on Linux
// "cesi", so that JRE_HOME and JAVA_HOME win over the system default as
// they do for every Java start script there.
extern const char* const kDefaultJreOrder;

// Homes of the system's default Java runtime that the search source "s"
// tries in order, besides the registry. Linux: /usr/lib/jvm/default-java
// when it exists, then the home of the first `java` on PATH, found by
// following its links to the real program (the folder above its "bin").
// Windows: none; the registry stands for the system default there.
std::vector<std::string> DefaultRuntimeHomes();

// The name of the external configuration file number `which` (0: ".cfg",
// 1: ".config") beside the executable at `exePath`. Windows replaces the
// last four characters of the name (".exe"); Linux programs have no such
// suffix and get the extension appended. False when there is no such name:
// `which` is out of range, the path is too short to replace anything, or
// the name would not fit the platform's path limit (260 characters with
// the terminator on Windows), in which case the file is simply not read.
[[nodiscard]] bool ExternalConfigPath(const std::string& exePath, int which, std::string* name);

}  // namespace platform
