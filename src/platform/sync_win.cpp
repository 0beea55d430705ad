#include "platform/sync.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace platform {
namespace {

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

unsigned __stdcall RunThread(void* context) {
  const ThreadStart start = *static_cast<ThreadStart*>(context);
  delete static_cast<ThreadStart*>(context);
  start.fn(start.arg);
  return 0;
}

}  // namespace

CLock::CLock() {
  static_assert(sizeof(storage_) >= sizeof(CRITICAL_SECTION), "CLock storage too small");
  static_assert(alignof(void*) >= alignof(CRITICAL_SECTION), "CLock storage misaligned");
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

CLock::~CLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

void CLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

void CLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

CEvent::CEvent() : state_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CEvent::~CEvent() {
  if (state_ != nullptr) CloseHandle(static_cast<HANDLE>(state_));
}

bool CEvent::IsValid() const { return state_ != nullptr; }

void CEvent::Set() {
  if (state_ != nullptr) SetEvent(static_cast<HANDLE>(state_));
}

bool CEvent::Wait(unsigned milliseconds) {
  if (state_ == nullptr) return false;
  return WaitForSingleObject(static_cast<HANDLE>(state_), milliseconds) == WAIT_OBJECT_0;
}

bool StartThread(void (*fn)(void*), void* arg) {
  if (fn == nullptr) return false;
  auto* start = new (std::nothrow) ThreadStart{fn, arg};
  if (start == nullptr) return false;
  const uintptr_t handle = _beginthreadex(nullptr, 0, RunThread, start, 0, nullptr);
  if (handle == 0) {
    delete start;
    return false;
  }
  CloseHandle(reinterpret_cast<HANDLE>(handle));  // detached: nobody waits for it
  return true;
}

}  // namespace platform
