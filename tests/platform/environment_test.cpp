#include "platform/environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EnvironmentTest, SetValuesAreReadBack) {
  std::string value;
  EXPECT_FALSE(platform::GetEnv("ZUN_PLATFORM_TEST_UNSET", &value));

  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_A", "C:\\jre;/usr/lib/jvm"));
  ASSERT_TRUE(platform::GetEnv("ZUN_PLATFORM_TEST_A", &value));
  EXPECT_EQ(value, "C:\\jre;/usr/lib/jvm");

  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_A", "second"));
  ASSERT_TRUE(platform::GetEnv("ZUN_PLATFORM_TEST_A", &value));
  EXPECT_EQ(value, "second") << "a second SetEnv replaces the value";
}

TEST(EnvironmentTest, AnEmptyValueIsStillSet) {
  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_EMPTY", "before"));
  ASSERT_TRUE(platform::SetEnv("ZUN_PLATFORM_TEST_EMPTY", ""));
  std::string value = "not cleared";
  ASSERT_TRUE(platform::GetEnv("ZUN_PLATFORM_TEST_EMPTY", &value));
  EXPECT_EQ(value, "");
}

TEST(EnvironmentTest, InvalidNamesAreRefused) {
  EXPECT_FALSE(platform::SetEnv("", "x"));
  EXPECT_FALSE(platform::SetEnv("A=B", "x"));
  EXPECT_FALSE(platform::SetEnv(nullptr, "x"));
  std::string value;
  EXPECT_FALSE(platform::GetEnv(nullptr, &value));
}

}  // namespace
