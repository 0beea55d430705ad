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
  static_assert(sizeof(m_storage) >= sizeof(CRITICAL_SECTION), "CLock storage too small");
  static_assert(alignof(void*) >= alignof(CRITICAL_SECTION), "CLock storage misaligned");
  InitializeCriticalSection(new (m_storage) CRITICAL_SECTION);
}

CLock::~CLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(m_storage)); }

void CLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(m_storage)); }

void CLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(m_storage)); }

CEvent::CEvent() : m_state(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CEvent::~CEvent() {
  if (m_state != nullptr) CloseHandle(static_cast<HANDLE>(m_state));
}

bool CEvent::IsValid() const { return m_state != nullptr; }

void CEvent::Set() {
  if (m_state != nullptr) SetEvent(static_cast<HANDLE>(m_state));
}

bool CEvent::Wait(unsigned milliseconds) {
  if (m_state == nullptr) return false;
  return WaitForSingleObject(static_cast<HANDLE>(m_state), milliseconds) == WAIT_OBJECT_0;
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
