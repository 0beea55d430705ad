// The external file of a Linux program, whose name has no ".exe" to replace.
#include <gtest/gtest.h>

#include <string>

#include "config/config_fixture.h"
#include "platform/runtime_layout.h"

namespace {

TEST(ExternalNameTest, LinuxAppendsTheExtension) {
  std::string name;
  ASSERT_TRUE(platform::ExternalConfigPath("/opt/apps/Lumenfold", 0, &name));
  EXPECT_EQ(name, "/opt/apps/Lumenfold.cfg");
  ASSERT_TRUE(platform::ExternalConfigPath("/opt/apps/Lumenfold", 1, &name));
  EXPECT_EQ(name, "/opt/apps/Lumenfold.config");
  EXPECT_FALSE(platform::ExternalConfigPath("/opt/apps/Lumenfold", 2, &name));
}

// The runtime's own libraries sit in the folder above the VM library's
// own, as the VM derives it.
TEST(RuntimeLibraryTest, TheFolderAboveTheVmLibrarysOwn) {
  const struct {
    const char* jvm;
    const char* verifier;
  } cases[] = {
      {"/usr/lib/jvm/java-17/lib/server/libjvm.so", "/usr/lib/jvm/java-17/lib/libverify.so"},
      {"/opt/jdk8/jre/lib/amd64/client/libjvm.so", "/opt/jdk8/jre/lib/amd64/libverify.so"},
      {"/server/libjvm.so", "/libverify.so"},
      {"server/libjvm.so", ""},
      {"libjvm.so", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::RuntimeLibraryPath(c.jvm, "verify"), c.verifier) << c.jvm;
  EXPECT_EQ(platform::RuntimeLibraryPath("/usr/lib/jvm/java-17/lib/server/libjvm.so", "splashscreen"),
            "/usr/lib/jvm/java-17/lib/libsplashscreen.so");
}

TEST_F(ConfigTest, AProgramNamedLikeAWindowsOneKeepsItsWholeName) {
  const std::string exe = WriteExe("Lumenfold.exe", "minjre 1.6\r\n");
  WriteFile("Lumenfold.cfg", "minjre 1.7");
  WriteFile("Lumenfold.exe.config", "minjre 1.8");
  EXPECT_STREQ(Load(exe).GetValue("minjre", false).GetString(), "1.8");
}

}  // namespace
