// The launch sequence: forced working directory, VM options in their fixed
// order, the integrity check with the runtime's search, VM creation,
// version check, handler package, main class, and the one report of the
// first failure.
#pragma once

#include <cstddef>
#include <string>

#include "base/text.h"
#include "messages/startup_code.h"
#include "vmhost/run_main.h"

class CLaunchConfig;
class CJvmHost;

// Runs the launch of `config` on `host` with the arguments after the
// program name, the executable's integrity check first among its failures.
// Returns STARTUP_OK or the start-up code that was reported; the VM, if it
// was created, stays alive for the entry's Shutdown.
EStartupCode Launch(const CLaunchConfig& config, CJvmHost& host, int count, const std::u16string* arguments,
                    CMainOutcome* outcome = nullptr);

// Makes the expanded forcecwd value, resolved against the application
// home `home`, the working directory. A value that does not resolve or
// names no folder leaves the working directory as it was.
void ApplyForcedDirectory(const CText& home, const char* value);

// Resolves `path` against the folder `base` with the platform's full-path
// conversion: a path with a drive is taken as it is, a rooted one keeps the
// base's drive, a relative one is appended to the base. Returns what the
// conversion returns: the length, the size needed when `size` is too
// small, or 0 on failure.
unsigned long ResolveFullPath(const char* base, const char* path, char* buffer, unsigned long size);

// A version as "%d.%d" reads it: white space, an optional sign and digits,
// a point, the second number. A number that is missing reads as 0; one too
// large for an int saturates.
struct CVersionNumber {
  int major = 0;
  int minor = 0;
};
CVersionNumber ParseVersion(const char* text);
// True when `vm` is below `required` (equal versions pass).
bool IsVersionTooOld(const CVersionNumber& vm, const CVersionNumber& required);

// The thread stack size that the options ask for with -Xss or
// -XX:ThreadStackSize (the last one wins, as in the VM); 0 when none does.
size_t StackSizeFromOptions(const CLaunchConfig& config);
