// zunpack: writes generated executables (see cli.h and packer.h).
#include <iostream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "zunpack/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string directory = platform::ExecutablePath();
  const size_t slash = directory.find_last_of(std::string("/") + platform::kPathSeparator);
  directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
  return zunpack::RunZunpack(args, directory, std::cout, std::cerr);
}
