// Requests that find no splash: before any was started, and on Linux,
// where there never is one.
#include <gtest/gtest.h>

#include "splash/splash.h"

namespace {

TEST(NoSplash, EveryRequestFindsNone) {
  ASSERT_EQ(nullptr, g_splash.load());
  EXPECT_EQ(nullptr, GetWindowHandle(g_splash));
  EXPECT_FALSE(IsCloseScheduled(g_splash));
  CloseAfter(g_splash, 0);
  CloseAfter(g_splash, -1);
  CloseAfterUnlessScheduled(g_splash, 750);
  PostSplashClose(g_splash);
  EXPECT_FALSE(IsCloseScheduled(g_splash));
  EXPECT_EQ(nullptr, g_splash.load());
}

}  // namespace
