#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

TEST(DynamicLibraryTest, MissingLibrariesAndNullArgumentsFail) {
  EXPECT_EQ(platform::OpenLibrary("zun-no-such-library-3f9a"), nullptr);
  EXPECT_EQ(platform::OpenLibrary(nullptr), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(nullptr, "main"), nullptr);
  platform::CloseLibrary(nullptr);
}

}  // namespace
