// The C streams of the Java VM's runtime library, which hands them to the
// launcher's print hook.
#pragma once

#include <cstddef>

namespace platform {

// Writes `length` bytes to `stream`, a FILE* of the VM's C library. POSIX:
// the process has one C library, so the bytes go to that stream. Windows:
// the VM's C runtime is usually not the launcher's, so its FILE* cannot be
// used here; its standard error (found through the universal C runtime, or
// our own) goes to this process's standard error handle and any other
// stream to standard output. Nothing when there is no such handle.
void WriteVmStream(void* stream, const char* text, size_t length);

}  // namespace platform
