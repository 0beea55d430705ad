#include <gtest/gtest.h>

#include "platform/registry.h"

namespace {

TEST(RegistryPosixTest, ThereIsNoRegistry) {
  std::string value = "unchanged";
  EXPECT_FALSE(platform::ReadMachineRegistryText("SOFTWARE\\JavaSoft\\Java Runtime Environment",
                                                 "CurrentVersion", &value));
  EXPECT_EQ(value, "unchanged");
}

}  // namespace
