// The zunpack command line, apart from the process around it, so that the
// tests can run it in-process on every target.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zunpack {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // bad input, unreadable file, nothing written
constexpr int kExitUsage = 2;        // the command line itself is wrong
constexpr int kExitSealBroken = 3;   // --list: the file was changed after packing

// Runs zunpack on `args` (the arguments after the program name). The
// default templates are looked for in `toolDirectory`. Normal output goes
// to `out`, messages to `err`; returns the exit status.
int RunZunpack(const std::vector<std::string>& args, const std::string& toolDirectory,
               std::ostream& out, std::ostream& err);

}  // namespace zunpack
