#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dynamic_library.h"

namespace {

TEST(DynamicLibraryWinTest, LoadsKernel32AndFindsItsExports) {
  platform::LibraryHandle kernel = platform::OpenLibrary("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  using TickFn = DWORD(WINAPI*)();
  auto tick = reinterpret_cast<TickFn>(platform::LibrarySymbol(kernel, "GetTickCount"));
  ASSERT_NE(tick, nullptr);
  EXPECT_NE(tick(), 0u);
  EXPECT_EQ(platform::LibrarySymbol(kernel, "JNI_CreateJavaVM"), nullptr);
  platform::CloseLibrary(kernel);
}

TEST(DynamicLibraryWinTest, ErrorModeReturnsThePreviousMode) {
  const unsigned original = platform::SetProcessErrorMode(platform::kQuietErrorMode);
  EXPECT_EQ(platform::SetProcessErrorMode(original) & platform::kQuietErrorMode, platform::kQuietErrorMode);
}

}  // namespace
