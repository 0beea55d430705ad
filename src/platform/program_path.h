// Finding a program the way a shell does, through PATH. Linux only: the
// Windows programs never look one up.
#pragma once
#include <string>

namespace platform {

// The first "FOLDER/name" that is an executable regular file, for the
// folders of PATH in order; empty PATH entries (which would mean the
// current folder) are skipped. Empty when there is none or PATH is unset.
std::string FindProgramOnPath(const char* name);

}  // namespace platform
