#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/environment.h"

namespace {

TEST(EnvironmentWinTest, NamesMatchWithoutCase) {
  ASSERT_TRUE(platform::SetEnv("Zun_Platform_Test_Case", "value"));
  std::string value;
  ASSERT_TRUE(platform::GetEnv("ZUN_PLATFORM_TEST_CASE", &value));
  EXPECT_EQ(value, "value");
}

// The library search reads the process environment block, not the copy of
// the run-time library.
TEST(EnvironmentWinTest, TheProcessEnvironmentBlockSeesTheValues) {
  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_BLOCK", "C:\\jre\\bin"));
  char buffer[64];
  ASSERT_EQ(GetEnvironmentVariableA("ZUN_PLATFORM_TEST_BLOCK", buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\jre\\bin");

  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_BLOCK", ""));
  buffer[0] = '#';
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableA("ZUN_PLATFORM_TEST_BLOCK", buffer, sizeof buffer), 0u);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND)) << "set, to the empty value";
}

}  // namespace
