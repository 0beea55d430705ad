// Linux has no splash window: nothing is ever shown, and every request
// finds no splash.
#include "splash/splash.h"
#include "splash/splash_internal.h"

void StartSplashFromResource(const char* title) {}
void StartSplash(void* bitmap, const char* title) {}
void CloseAfter(int milliseconds) {}
void CloseAfterUnlessScheduled(int milliseconds) {}
void PostSplashClose() {}
void* GetWindowHandle() { return nullptr; }
bool IsSplashRunning() { return false; }
bool IsCloseScheduled() { return false; }
