// The splash window: the executable's bitmap resource 100 shown on a thread
// of its own while the VM starts.
//
// Callers on any thread reach the splash only through g_splash, and pass
// g_splash itself (not a copy of its value) to the functions below, which
// read it under the splash lock and use the object while holding it: the
// splash thread takes the same lock to clear g_splash and release the
// object, so a late caller finds no splash instead of a freed one.
//
// Every function below accepts a splash that is null, has no window or has
// already ended, and then does nothing (or answers null). On Linux there is
// never a splash.
#pragma once

#include <atomic>

class CSplash;

// The current splash, or null when there is none.
extern std::atomic<CSplash*> g_splash;

// The title of the launcher's splash window.
constexpr char kSplashTitle[] = "Please wait ...";

// The window class of the splash window.
constexpr char kSplashWindowClass[] = "ZUNSPLASH";

// The resource id of the splash picture in the executable.
constexpr int kSplashBitmapId = 100;

// Loads bitmap 100 of the executable and, when it exists, shows it with
// `title` on a new thread; returns once the window exists, failed, or
// 30000 ms have passed. Without the bitmap nothing happens.
void StartSplashFromResource(const char* title);

// Shows `bitmap` (an HBITMAP, owned by the splash from this call on, also
// when no splash can be started) with `title`, which the caller keeps alive
// for the splash's whole life, on a new thread that sets g_splash. Returns
// as StartSplashFromResource does. The object itself is not returned: the
// splash thread may release it at any time, so callers use g_splash.
void StartSplash(void* bitmap, const char* title);

// Closes the splash after `milliseconds`; a negative value cancels a
// pending close, and a later call restarts the count. Marks the close as
// scheduled. Nothing without a window.
void CloseAfter(std::atomic<CSplash*>& splash, int milliseconds);

// As CloseAfter, but only when no close has been scheduled yet: the
// launcher's close after the main method returned, which leaves alone a
// splash that the application has taken charge of.
void CloseAfterUnlessScheduled(std::atomic<CSplash*>& splash, int milliseconds);

// Asks the splash window to close now (a posted WM_CLOSE); it closes
// asynchronously on the splash thread. Nothing without a window.
void PostSplashClose(std::atomic<CSplash*>& splash);

// The splash window's handle (an HWND), or null without a splash window.
void* GetWindowHandle(std::atomic<CSplash*>& splash);

// True once a close has been scheduled with CloseAfter; false without a
// splash.
bool IsCloseScheduled(std::atomic<CSplash*>& splash);
