// Generated executables for the archive tests and the benchmark, written by
// the packer library with the running program's own image as the launcher
// template: the same layout as a real payload (image, integrity block,
// archive, comment with the seal line and a configuration line).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ziptest {

typedef std::vector<std::pair<std::string, std::string>> Entries;

// The executable's bytes; empty with a message in *error on failure.
std::string PackExecutable(const Entries& entries, std::string* error);

}  // namespace ziptest
