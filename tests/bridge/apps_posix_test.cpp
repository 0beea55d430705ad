// Real applications from the machine's packages, each packed into one
// executable with its jars nested, run with the JDK 17: Apache Ant and the
// JUnit Platform console launcher.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

class AppsE2E : public BridgeTest {
 protected:
  // The jars of a Debian package, nested under libs/.
  Entries NestedJars(const std::vector<std::string>& jars) {
    Entries entries;
    for (const std::string& jar : jars) {
      EXPECT_TRUE(Readable(jar)) << jar << " is missing: install ant and junit5 (scripts/install-deps)";
      entries.push_back({"libs/" + jar.substr(jar.rfind('/') + 1), ReadFile(jar)});
    }
    return entries;
  }
};

const char kAntJar[] = "/usr/share/java/ant.jar";
const char kAntLauncherJar[] = "/usr/share/java/ant-launcher.jar";

const char kBuildFile[] = R"(<project name="packed" default="jar">
  <target name="jar">
    <mkdir dir="classes"/>
    <javac srcdir="src" destdir="classes" includeantruntime="false"/>
    <copy file="src/greeting.txt" todir="classes"/>
    <jar destfile="dist/hello.jar" basedir="classes">
      <manifest><attribute name="Main-Class" value="hello.Hello"/></manifest>
    </jar>
  </target>
</project>
)";

const char kHelloSource[] = R"(package hello;
public class Hello {
    public static void main(String[] args) throws Exception {
        System.out.println(new String(Hello.class.getResourceAsStream("/greeting.txt").readAllBytes()).trim());
    }
}
)";

TEST_F(AppsE2E, AntFromOneExecutableCompilesAndJarsAClass) {
  Entries jars = NestedJars({kAntJar, kAntLauncherJar});
  if (HasFailure()) return;
  // Ant's own entry point, as its launcher calls it once the class path is
  // set up: here the class path is the executable's archive.
  const std::string exe = Pack(jars, {"mainclass org.apache.tools.ant.Main"}, "ant");

  const CChildResult version = Run(exe, {"-version"});
  ASSERT_EQ(0, version.status) << version.out << version.err;
  EXPECT_NE(std::string::npos, version.out.find("Apache Ant(TM) version 1.10")) << version.out;

  const std::string project = m_dir + "/project";
  ASSERT_EQ(0, RunQuietly("mkdir -p '" + project + "/src/hello'"));
  std::ofstream(project + "/build.xml") << kBuildFile;
  std::ofstream(project + "/src/hello/Hello.java") << kHelloSource;
  std::ofstream(project + "/src/greeting.txt") << "hello from a packed build\n";
  CChildOptions options;
  options.workingDirectory = project;
  options.timeoutSeconds = 300;
  const CChildResult build = Run(exe, {"-noinput"}, options);
  ASSERT_EQ(0, build.status) << build.out << build.err;
  EXPECT_NE(std::string::npos, build.out.find("BUILD SUCCESSFUL")) << build.out;
  EXPECT_NE(std::string::npos, build.out.find("Compiling 1 source file")) << build.out;

  // The jar that Ant wrote runs with the plain JDK.
  const CChildResult hello = RunChild({ZUN_JAVA, "-jar", project + "/dist/hello.jar"});
  EXPECT_EQ(0, hello.status) << hello.err;
  EXPECT_EQ("hello from a packed build\n", hello.out);

  // A failing build is reported as Ant reports it.
  std::ofstream(project + "/src/hello/Broken.java") << "package hello; class Broken { int x = ; }\n";
  const CChildResult broken = Run(exe, {"-noinput"}, options);
  EXPECT_NE(0, broken.status);
  EXPECT_NE(std::string::npos, broken.err.find("BUILD FAILED")) << broken.out << broken.err;
  EXPECT_NE(std::string::npos, broken.out.find("Broken.java:1: error")) << broken.out;
}

const char kConsoleJar[] = "/usr/share/java/junit-platform-console-standalone.jar";

TEST_F(AppsE2E, JUnitConsoleLauncherFromOneExecutableRunsTheTestsOfANestedJar) {
  ASSERT_TRUE(Readable(kConsoleJar)) << kConsoleJar << " is missing: install junit5 (scripts/install-deps)";
  // The test classes, compiled against the console jar, in a jar of their own.
  const std::string classes = m_dir + "/classes";
  ASSERT_EQ(0, RunQuietly(std::string(ZUN_JAVAC) + " -d '" + classes + "' -cp " + kConsoleJar + " " +
                          ZUN_BRIDGE_JUNIT_SOURCES + "/bridgetest/junit/SampleTest.java " +
                          ZUN_BRIDGE_JUNIT_SOURCES + "/bridgetest/junit/FailingTest.java"));
  Entries tests;
  for (const char* name : {"SampleTest", "FailingTest"}) {
    const std::string path = std::string("bridgetest/junit/") + name + ".class";
    tests.push_back({path, ReadFile(classes + "/" + path)});
  }
  tests.push_back({"sample.txt", "sample"});
  Entries entries = NestedJars({kConsoleJar});
  entries.push_back({"libs/tests.jar", Jar(tests)});
  const std::string exe =
      Pack(entries, {"mainclass org.junit.platform.console.ConsoleLauncher"}, "junit");

  const std::vector<std::string> common{"--disable-banner", "--disable-ansi-colors", "--details=summary"};
  std::vector<std::string> args = common;
  args.push_back("--select-class=bridgetest.junit.SampleTest");
  const CChildResult passing = Run(exe, args);
  EXPECT_EQ(0, passing.status) << passing.out << passing.err;
  EXPECT_NE(std::string::npos, passing.out.find("5 tests successful")) << passing.out;
  EXPECT_NE(std::string::npos, passing.out.find("0 tests failed")) << passing.out;

  // Selected by class: discovery by scanning the class path or a package
  // needs resource URLs that name folders of a file system, which "zun:"
  // URLs do not.
  args = common;
  args.push_back("--select-class=bridgetest.junit.FailingTest");
  args.push_back("--select-class=bridgetest.junit.SampleTest");
  const CChildResult both = Run(exe, args);
  EXPECT_EQ(1, both.status) << both.out << both.err;
  EXPECT_NE(std::string::npos, both.out.find("6 tests successful")) << both.out;
  EXPECT_NE(std::string::npos, both.out.find("1 tests failed")) << both.out;
  EXPECT_NE(std::string::npos, both.out.find("expected: <expected> but was: <actual>")) << both.out;
}

}  // namespace
}  // namespace bridgetest
