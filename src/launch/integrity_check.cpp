#include "launch/integrity_check.h"

#include "platform/trace.h"

void CIntegrityCheck::Run(void* self) {
  CIntegrityCheck& check = *static_cast<CIntegrityCheck*>(self);
  check.m_result = seal::CheckIntegrity(check.m_path.GetString());
}

void CIntegrityCheck::Start(const CText& path) {
  m_path = path;
  if (!m_thread.Start(Run, this)) Run(this);
}

EStartupCode CIntegrityCheck::Wait() {
  m_thread.Join();
  using seal::IntegrityResult;
  if (!m_waited) {
    m_waited = true;
    platform::Trace("seal: %s", m_result == IntegrityResult::kUnchanged  ? "unchanged"
                                : m_result == IntegrityResult::kModified ? "modified"
                                : m_result == IntegrityResult::kUnreadable ? "the file cannot be read"
                                                                           : "not sealed");
  }
  if (m_result == IntegrityResult::kModified) return IDS_EXE_MODIFIED;
  if (m_result == IntegrityResult::kUnreadable) return ERR_EXE_UNREADABLE;
  return STARTUP_OK;
}
