// Finding libjvm.so: the runtime layouts of Linux, the system default
// runtime (source "s"), and the JDK installed on this machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config_fixture.h"
#include "config/launch_config.h"

namespace {

namespace fs = std::filesystem;

const char* const kInstalledJdk = ZUN_JDK_HOME;

TEST_F(ConfigTest, JavaHomeMayNameAnyRuntimeRootOrItsBinFolder) {
  struct Case {
    const char* library;  // where the stand-in lies, below the test folder
    const char* home;     // JAVA_HOME, below the test folder
    const char* found;    // the path returned, below the test folder
  } cases[] = {
      {"jdk11/lib/server/libjvm.so", "jdk11", "jdk11/lib/server/libjvm.so"},
      {"jdk11/lib/server/libjvm.so", "jdk11/bin", "jdk11/bin/../lib/server/libjvm.so"},
      {"jdk8/jre/lib/amd64/server/libjvm.so", "jdk8", "jdk8/jre/lib/amd64/server/libjvm.so"},
      {"jdk8/jre/lib/amd64/server/libjvm.so", "jdk8/bin", "jdk8/bin/../jre/lib/amd64/server/libjvm.so"},
      {"jdk8/jre/lib/amd64/server/libjvm.so", "jdk8/jre", "jdk8/jre/lib/amd64/server/libjvm.so"},
      {"jdk8/jre/lib/amd64/server/libjvm.so", "jdk8/jre/bin", "jdk8/jre/bin/../lib/amd64/server/libjvm.so"},
      {"jre8/lib/amd64/client/libjvm.so", "jre8", "jre8/lib/amd64/client/libjvm.so"},
      {"lib/server/libjvm.so", "lib/server", "lib/server/libjvm.so"},
      {"lib/server/libjvm.so", "lib", "lib/server/libjvm.so"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = "case" + std::to_string(n++) + "/";
    WriteFile(folder + c.library, "");
    MakeFolder(folder + "jdk11/bin");
    MakeFolder(folder + "jdk8/bin");
    MakeFolder(folder + "jdk8/jre/bin");
    Set("JAVA_HOME", PathOf(folder + c.home));
    EXPECT_EQ(std::string(FindInEnvironment().GetString()), PathOf(folder + c.found)) << c.home;
  }
}

TEST_F(ConfigTest, TheSystemDefaultIsTheJavaOnThePathFollowedToItsHome) {
  if (fs::exists("/usr/lib/jvm/default-java")) GTEST_SKIP() << "the system default runtime comes first";
  const fs::path root = fs::canonical(root_);
  WriteFile("jdk/lib/server/libjvm.so", "");
  WriteFile("jdk/bin/java", "#!/bin/sh\n");
  fs::permissions(PathOf("jdk/bin/java"), fs::perms::owner_all);
  // PATH: an empty entry, a folder whose `java` cannot be run, then a link
  // chain to the real program.
  WriteFile("noexec/java", "");
  fs::permissions(PathOf("noexec/java"), fs::perms::owner_read);
  MakeFolder("bin");
  MakeFolder("alternatives");
  fs::create_symlink(PathOf("jdk/bin/java"), PathOf("alternatives/java"));
  fs::create_symlink("../alternatives/java", PathOf("bin/java"));
  Set("PATH", "::" + PathOf("noexec") + ":" + PathOf("bin") + "/");
  const std::string exe = WriteExe("app/App", "jre_order s\r\n");

  EXPECT_EQ(std::string(Load(exe).FindJvmLibrary().GetString()), (root / "jdk/lib/server/libjvm.so").string());

  Set("PATH", "");
  EXPECT_STREQ(Load(exe).FindJvmLibrary().GetString(), "") << "no PATH: source s finds nothing";
  EXPECT_STREQ(Load(WriteExe("app/App", "jre_order i\r\n")).FindJvmLibrary().GetString(), "")
      << "source i has nothing to read here";
}

TEST_F(ConfigTest, FindsTheInstalledJdkThroughJavaHome) {
  if (!fs::exists(kInstalledJdk)) GTEST_SKIP() << kInstalledJdk << " is not installed";
  Set("JAVA_HOME", kInstalledJdk);
  EXPECT_EQ(std::string(Load(WriteExe("app/App", "jre_order e\r\n")).FindJvmLibrary().GetString()),
            std::string(kInstalledJdk) + "/lib/server/libjvm.so");
  if (!fs::exists("/usr/lib/jvm/default-java")) {
    Set("PATH", "");
    EXPECT_EQ(std::string(Load(WriteExe("app/App", "")).FindJvmLibrary().GetString()),
              std::string(kInstalledJdk) + "/lib/server/libjvm.so")
        << "the default order, with no system default ahead of it";
  }
  Set("JAVA_HOME", std::string(kInstalledJdk) + "/bin");
  EXPECT_STREQ(Load(WriteExe("app/App", "jre_order e\r\n")).FindJvmLibrary().GetString(),
               (std::string(kInstalledJdk) + "/bin/../lib/server/libjvm.so").c_str());
}

TEST_F(ConfigTest, FindsARuntimeWithoutAnySetting) {
  // JAVA_HOME and JRE_HOME are unset by the fixture; PATH is the machine's.
  const std::string found = LoadComment("").FindJvmLibrary().GetString();
  ASSERT_FALSE(found.empty()) << "no runtime found on this machine";
  EXPECT_EQ(fs::path(found).filename(), "libjvm.so");
  EXPECT_TRUE(fs::is_regular_file(found)) << found;
}

}  // namespace
