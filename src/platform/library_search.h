// Extending where the system looks for the libraries a loaded library needs.
#pragma once

namespace platform {

// Adds `folder` to the library search path for the rest of the process
// and for the processes it starts. Windows: PATH becomes its current value
// (nothing when unset), ";" and the folder, set through _putenv, which the
// system's library search reads. Linux, whose loader reads its search path
// only at process start: LD_LIBRARY_PATH is extended the same way for child
// processes, and OpenLibraryInSearchPath resolves a library's missing
// dependencies from the folders added here.
void ExtendLibrarySearchPath(const char* folder);

// Opens a library as OpenLibrary does; where the system's loader does not
// see the added folders, a dependency it cannot find is loaded first from
// the first added folder that holds it. Null on failure.
void* OpenLibraryInSearchPath(const char* path);

}  // namespace platform
