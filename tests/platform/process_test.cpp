#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

TEST(ProcessTest, ExecutablePathNamesThisTestProgram) {
  const std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  const std::string name = path.substr(path.rfind(platform::kPathSeparator) + 1);
  EXPECT_EQ(name.rfind("platform_test", 0), 0u) << path;
}

class ProcessFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    m_saved = platform::CurrentDirectory();
  }
  void TearDown() override {
    EXPECT_TRUE(platform::ChangeDirectory(m_saved.c_str()));
    TempFolderTest::TearDown();
  }
  std::string m_saved;
};

TEST_F(ProcessFolderTest, ChangeDirectoryMovesTheCurrentDirectory) {
  ASSERT_FALSE(m_saved.empty());
  const std::string target = MakeFolder("work");
  ASSERT_TRUE(platform::ChangeDirectory(target.c_str()));
  const std::string now = platform::CurrentDirectory();
  EXPECT_TRUE(std::filesystem::equivalent(now, target)) << now;
  EXPECT_NE(now.back(), platform::kPathSeparator) << "no trailing separator below a root";

  EXPECT_FALSE(platform::ChangeDirectory(PathOf("missing").c_str()));
  EXPECT_TRUE(std::filesystem::equivalent(platform::CurrentDirectory(), target)) << "unchanged on failure";
}

TEST_F(ProcessFolderTest, FullPathResolvesAgainstTheCurrentDirectory) {
  const std::string target = MakeFolder("here");
  ASSERT_TRUE(platform::ChangeDirectory(target.c_str()));
  const std::string current = platform::CurrentDirectory();
  char buffer[1024];
  const std::string input = std::string("x") + platform::kPathSeparator + ".." + platform::kPathSeparator + "f.jar";
  const unsigned long n = platform::FullPath(input.c_str(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), current + platform::kPathSeparator + "f.jar");
}

TEST(ProcessSeparatorTest, SeparatorsMatchThePlatform) {
  EXPECT_NE(platform::kPathSeparator, platform::kListSeparator);
  EXPECT_TRUE(platform::kPathSeparator == '/' || platform::kPathSeparator == '\\');
}

}  // namespace
