#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

namespace {

std::string Full(const char* path) {
  char buffer[4096];
  const unsigned long n = platform::FullPath(path, buffer, sizeof buffer);
  if (n == 0) return "<failed>";
  EXPECT_LT(n, sizeof buffer);
  EXPECT_EQ(buffer[n], '\0');
  return std::string(buffer, n);
}

TEST(ProcessPosixTest, FullPathIsLexical) {
  struct Case {
    const char* path;
    const char* full;
  };
  const Case cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"/x/../..", "/"},
      {"/../../etc", "/etc"},
      {"/", "/"},
      {"//a///b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"/a/b//", "/a/b/"},
      {"/a/b/.", "/a/b"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/...", "/a/..."},
      {"/a/.hidden/.", "/a/.hidden"},
      {"/no/such/folder/../file", "/no/such/file"},
  };
  for (const Case& c : cases) EXPECT_EQ(Full(c.path), c.full) << c.path;
}

TEST(ProcessPosixTest, RelativePathsStartAtTheCurrentDirectory) {
  const std::string current = platform::CurrentDirectory();
  const std::string base = current == "/" ? "" : current;
  EXPECT_EQ(Full("a/./b/../c"), base + "/a/c");
  EXPECT_EQ(Full("."), current);
  EXPECT_EQ(Full("sub/"), base + "/sub/");
}

TEST(ProcessPosixTest, FullPathReportsTheSizeItNeeds) {
  // "/a/c" is 4 characters and needs 5 with the terminator.
  char buffer[8] = "#######";
  EXPECT_EQ(platform::FullPath("/a/./b/../c", buffer, 4), 5u);
  EXPECT_EQ(buffer[0], '#') << "nothing written when it does not fit";
  EXPECT_EQ(platform::FullPath("/a/./b/../c", nullptr, 0), 5u);
  EXPECT_EQ(platform::FullPath("/a/./b/../c", buffer, 5), 4u);
  EXPECT_STREQ(buffer, "/a/c");
  EXPECT_EQ(platform::FullPath("", buffer, 8), 0u);
  EXPECT_EQ(platform::FullPath(nullptr, buffer, 8), 0u);
}

TEST(ProcessPosixTest, ExecutablePathIsAbsolute) {
  EXPECT_EQ(platform::ExecutablePath().front(), '/');
}

}  // namespace

namespace {

TEST(ProcessPosixTest, ArgumentsAreArgvAfterTheNameAsUtf16) {
  char name[] = "app", plain[] = "plain", text[] = "\xd0\x9f\xd1\x80 \xe4\xb8\xad", empty[] = "";
  char* argv[] = {name, plain, text, empty, nullptr};
  const std::vector<std::u16string> expected = {u"plain", u"\u041f\u0440 \u4e2d", u""};
  EXPECT_EQ(platform::ProgramArguments(4, argv), expected);
  EXPECT_TRUE(platform::ProgramArguments(0, nullptr).empty());
}

}  // namespace
