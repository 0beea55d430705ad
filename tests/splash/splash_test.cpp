// Requests that find no splash: before any was started, and on Linux,
// where there never is one.
#include <gtest/gtest.h>

#include "splash/splash.h"
#include "splash/splash_internal.h"

namespace {

TEST(NoSplash, EveryRequestFindsNone) {
  ASSERT_FALSE(IsSplashRunning());
  EXPECT_EQ(nullptr, GetWindowHandle());
  EXPECT_FALSE(IsCloseScheduled());
  CloseAfter(0);
  CloseAfter(-1);
  CloseAfterUnlessScheduled(750);
  PostSplashClose();
  EXPECT_FALSE(IsCloseScheduled());
  EXPECT_FALSE(IsSplashRunning());
}

}  // namespace
