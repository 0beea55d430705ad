// Linux has no splash window: nothing is ever shown, and every request
// finds no splash.
#include "splash/splash.h"

std::atomic<CSplash*> g_splash{nullptr};

void StartSplashFromResource(const char* title) {}
void StartSplash(void* bitmap, const char* title) {}
void CloseAfter(std::atomic<CSplash*>& splash, int milliseconds) {}
void CloseAfterUnlessScheduled(std::atomic<CSplash*>& splash, int milliseconds) {}
void PostSplashClose(std::atomic<CSplash*>& splash) {}
void* GetWindowHandle(std::atomic<CSplash*>& splash) { return nullptr; }
bool IsCloseScheduled(std::atomic<CSplash*>& splash) { return false; }
