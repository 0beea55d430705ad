// The natives as the VM finds them on Windows: it loads the running
// executable as a library (LoadLibraryA of its own path gives its main
// module) and looks each native up by name. This test program is linked
// with the launcher's export table, so it checks the loading of itself;
// the launcher executable itself is then mapped as a library and searched.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The names a VM of this bitness searches for each native.
std::vector<std::string> ExpectedNames() {
  const struct {
    const char* name;
    int argumentBytes;
  } natives[] = {
      {"Java_com_tarnwick_zun_KorvaneClassLoader_findClass", 3},
      {"Java_com_tarnwick_zun_KorvaneClassLoader_findResource", 3},
      {"Java_com_tarnwick_zun_KorvaneClassLoader_findResources", 3},
      {"Java_com_tarnwick_zun_Handler_loadResourceData", 3},
      {"Java_com_tarnwick_zun_SplashScreen_nativeGetSplashScreen", 2},
      {"Java_com_tarnwick_zun_SplashScreen_nativeAutoClose", 3},
      {"Java_com_tarnwick_zun_SplashScreen_nativeClose", 2},
  };
  std::vector<std::string> names;
  for (const auto& n : natives) {
    names.push_back(n.name);
    if (sizeof(void*) == 4)
      names.push_back("_" + std::string(n.name) + "@" + std::to_string(n.argumentBytes * 4));
  }
  return names;
}

std::string OwnPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

std::string LauncherPath() {
  std::string path = OwnPath();
  return path.substr(0, path.find_last_of("\\/") + 1) + ZUN_LAUNCHER_NAME;
}

TEST(WindowsExports, LoadingTheRunningExecutableGivesItsMainModuleWithEveryNative) {
  HMODULE self = LoadLibraryA(OwnPath().c_str());
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(GetModuleHandleA(nullptr), self);
  for (const std::string& name : ExpectedNames())
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(self, name.c_str()))) << name;
  FreeLibrary(self);
}

TEST(WindowsExports, TheLauncherExecutableExportsEveryNative) {
  HMODULE launcher = LoadLibraryA(LauncherPath().c_str());
  ASSERT_NE(nullptr, launcher) << LauncherPath() << " error " << GetLastError();
  EXPECT_NE(GetModuleHandleA(nullptr), launcher);
  for (const std::string& name : ExpectedNames())
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(launcher, name.c_str()))) << name;
  // The decorated name mingw would make by default is found by no VM.
  EXPECT_EQ(nullptr, reinterpret_cast<void*>(
                         GetProcAddress(launcher, "Java_com_tarnwick_zun_KorvaneClassLoader_findClass@12")));
  FreeLibrary(launcher);
}

}  // namespace
