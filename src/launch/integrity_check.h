// The executable's integrity check, run on a thread of its own while the
// launch finds the runtime and loads its library; the launch waits for the
// verdict before anything else of the payload is used.
#pragma once

#include "base/text.h"
#include "messages/startup_code.h"
#include "platform/sync.h"
#include "seal/seal.h"

class CIntegrityCheck {
 public:
  CIntegrityCheck() = default;
  CIntegrityCheck(const CIntegrityCheck&) = delete;
  CIntegrityCheck& operator=(const CIntegrityCheck&) = delete;

  // Starts checking the file at `path`; checks it on the calling thread
  // when no thread can be had. Call once.
  void Start(const CText& path);
  // Waits for the verdict and traces it on the first call: STARTUP_OK when
  // the file may run (sealed and unchanged, or not sealed), else the
  // start-up code to report.
  [[nodiscard]] EStartupCode Wait();

 private:
  static void Run(void* self);

  CText m_path;
  seal::IntegrityResult m_result = seal::IntegrityResult::kNotSealed;
  platform::CThread m_thread;
  bool m_waited = false;
};
