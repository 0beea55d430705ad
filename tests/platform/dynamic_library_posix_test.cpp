#include <gtest/gtest.h>

#include <cstring>

#include "platform/dynamic_library.h"

namespace {

TEST(DynamicLibraryPosixTest, LoadsASystemLibraryAndFindsItsExports) {
  platform::LibraryHandle zlib = platform::OpenLibrary("libz.so.1");
  ASSERT_NE(zlib, nullptr);
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(platform::LibrarySymbol(zlib, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
  EXPECT_EQ(platform::LibrarySymbol(zlib, "JNI_CreateJavaVM"), nullptr);
  platform::CloseLibrary(zlib);
}

TEST(DynamicLibraryPosixTest, ErrorModeIsANoOp) {
  EXPECT_EQ(platform::SetProcessErrorMode(platform::kQuietErrorMode), 0u);
  EXPECT_EQ(platform::SetProcessErrorMode(0), 0u);
}

}  // namespace
