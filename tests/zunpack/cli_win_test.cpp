// The zunpack program itself on Windows (under Wine in the test runs).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zunpack/fixtures.h"

namespace {

using ProgramTest = zptest::TempFolderTest;

// The build hands over a POSIX path; Wine shows the root file system as Z:.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Runs zunpack through the command interpreter; returns its exit status
// with its standard output and error in *output.
int RunProgram(const std::string& arguments, const std::string& outputFile, std::string* output) {
  const std::string command = "\"\"" + WindowsPath(ZUNPACK_EXE) + "\" " + arguments + " > \"" + outputFile +
                              "\" 2>&1\"";
  const int status = std::system(command.c_str());
  std::FILE* f = std::fopen(outputFile.c_str(), "rb");
  output->clear();
  if (f != nullptr) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) output->append(buffer, n);
    std::fclose(f);
  }
  return status;
}

TEST_F(ProgramTest, HelpsListsAndFails) {
  std::string output;
  EXPECT_EQ(RunProgram("--help", PathOf("help.txt"), &output), 0);
  EXPECT_NE(output.find("--jre-order"), std::string::npos) << output;

  const std::string jar = WriteFile("app.jar", "jar bytes");
  const std::string image = WriteFile("launcher.exe", zptest::Pe(false));
  const std::string exe = PathOf("app.exe");
  EXPECT_EQ(RunProgram("-o \"" + exe + "\" --target win32 --template \"" + image + "\" --main A \"" + jar + "\"",
                       PathOf("pack.txt"), &output),
            0)
      << output;
  EXPECT_EQ(RunProgram("--list \"" + exe + "\"", PathOf("list.txt"), &output), 0) << output;
  EXPECT_NE(output.find("seal: holds"), std::string::npos) << output;
  EXPECT_NE(output.find("app.jar"), std::string::npos) << output;

  EXPECT_EQ(RunProgram("-o \"" + PathOf("bad.exe") + "\" --template \"" + jar + "\" --target win32 \"" + jar + "\"",
                       PathOf("bad.txt"), &output),
            1);
  EXPECT_NE(output.find("not a win32 launcher template"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(PathOf("bad.exe")));
}

}  // namespace
