// The splash on Linux: the Java runtime's own splash library shows the
// picture, exactly as for the runtime's -splash: option.
//
// Implementation notes. The library keeps one splash per process in its
// own static state, and the VM's java.awt.SplashScreen loads the same file
// (lib/libsplashscreen.so of java.home) with System.loadLibrary: the
// dynamic loader hands it the copy already loaded here, so the application
// finds the splash shown before the VM existed. The library needs the VM
// library's symbols, so that is loaded first (the host's own load later
// finds it in place). Neither is ever unloaded.
//
// The launcher's requests (close now, close after a delay, the close after
// main) end in SplashClose, which the library accepts from any thread and
// again after the splash has gone (also when awt closed it). Timed closes
// run on one timer thread, started with the first of them.
#include "splash/splash.h"
#include "splash/splash_internal.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/dynamic_library.h"
#include "platform/runtime_layout.h"
#include "splash/splash_picture.h"

namespace {

typedef void (*SplashInitFn)();
typedef int (*SplashLoadMemoryFn)(void* data, int size);
typedef void (*SplashCloseFn)();
typedef void (*SplashSetFileJarNameFn)(const char* fileName, const char* jarName);

using Clock = std::chrono::steady_clock;

// Never destroyed: the timer thread may still wait while the process's
// exit handlers run.
struct CSplashState {
  std::mutex lock;
  std::condition_variable changed;
  SplashCloseFn close = nullptr;
  bool shown = false;
  bool closeScheduled = false;
  bool timerStarted = false;
  bool timerArmed = false;
  Clock::time_point deadline;
};

CSplashState& State() {
  static CSplashState* state = new CSplashState;
  return *state;
}

// Under the lock.
void CloseLocked(CSplashState& state) {
  if (!state.shown) return;
  state.shown = false;
  state.timerArmed = false;
  state.close();
}

void RunTimer() {
  CSplashState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  while (state.shown) {
    if (!state.timerArmed) {
      state.changed.wait(hold);
    } else if (state.changed.wait_until(hold, state.deadline) == std::cv_status::timeout &&
               state.timerArmed && Clock::now() >= state.deadline) {
      CloseLocked(state);
    }
  }
  state.timerStarted = false;
}

}  // namespace

const bool kSplashFromRuntime = true;

void StartRuntimeSplash(const char* jvmLibrary, const unsigned char* picture, size_t size, const char* jarPath) {
  try {
    CPictureInfo info;
    if (jvmLibrary == nullptr || *jvmLibrary == 0 || !ReadPictureInfo(picture, size, &info) ||
        !IsShowablePicture(info, size))
      return;
    const std::string splashPath = platform::RuntimeLibraryPath(jvmLibrary, "splashscreen");
    if (splashPath.empty() || platform::OpenLibrary(jvmLibrary) == nullptr) return;
    platform::LibraryHandle library = platform::OpenLibrary(splashPath.c_str());
    if (library == nullptr) return;
    auto init = reinterpret_cast<SplashInitFn>(platform::LibrarySymbol(library, "SplashInit"));
    auto load = reinterpret_cast<SplashLoadMemoryFn>(platform::LibrarySymbol(library, "SplashLoadMemory"));
    auto close = reinterpret_cast<SplashCloseFn>(platform::LibrarySymbol(library, "SplashClose"));
    auto names =
        reinterpret_cast<SplashSetFileJarNameFn>(platform::LibrarySymbol(library, "SplashSetFileJarName"));
    if (init == nullptr || load == nullptr || close == nullptr) return;

    CSplashState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.close != nullptr) return;  // one splash per process
    state.close = close;
    init();
    // The library decodes the whole picture before it returns; a copy that
    // lives as long as the process costs little and assumes nothing more.
    unsigned char* copy = new (std::nothrow) unsigned char[size];
    if (copy == nullptr) return;
    std::memcpy(copy, picture, size);
    state.shown = load(copy, static_cast<int>(size)) != 0;
    // SplashScreen.getImageURL then names the entry inside the executable.
    if (state.shown && names != nullptr && jarPath != nullptr) names(kSplashEntryName, jarPath);
  } catch (...) {
  }
}

void StartSplashFromResource(const char* title) {}
void StartSplash(void* bitmap, const char* title) {}

namespace {

// Under the lock. std::thread throws when no thread can be started.
void CloseAfterLocked(CSplashState& state, int milliseconds) {
  if (!state.shown) return;
  state.closeScheduled = true;
  state.timerArmed = milliseconds >= 0;
  if (state.timerArmed) state.deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  if (state.timerArmed && !state.timerStarted) {
    std::thread(RunTimer).detach();
    state.timerStarted = true;
  }
  state.changed.notify_all();
}

}  // namespace

void CloseAfter(int milliseconds) {
  try {
    CSplashState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    CloseAfterLocked(state, milliseconds);
  } catch (...) {
    // Without a timer thread the splash stays until it is closed otherwise.
  }
}

void CloseAfterUnlessScheduled(int milliseconds) {
  try {
    CSplashState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.closeScheduled) CloseAfterLocked(state, milliseconds);
  } catch (...) {
  }
}

void PostSplashClose() {
  CSplashState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  CloseLocked(state);
  state.changed.notify_all();
}

void* GetWindowHandle() {
  CSplashState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.shown ? &state : nullptr;
}

bool IsSplashRunning() { return GetWindowHandle() != nullptr; }

bool IsCloseScheduled() {
  CSplashState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.shown && state.closeScheduled;
}
