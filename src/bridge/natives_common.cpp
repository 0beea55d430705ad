#include "bridge/natives_common.h"

#include "archive/process_store.h"
#include "config/launch_config.h"
#include "platform/process.h"

namespace {

CText ConfiguredExecutablePath() {
  // g_config outlives the VM in the launcher; the fallback serves a host
  // that creates a VM without a configuration.
  if (g_config != nullptr) return g_config->GetExecutablePath();
  return CText(platform::ExecutablePath().c_str());
}

}  // namespace

void OpenArchiveStore() { EnsureOpen(ConfiguredExecutablePath); }
