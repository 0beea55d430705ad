#include "archive/process_store.h"

namespace {

// Built in this order before the entry runs and destroyed in reverse at exit:
// the background opener is joined first, then the lock goes, then the store
// with its whole tree.
CArchiveStore g_archiveStore(2);
platform::CLock g_archiveLock;
platform::CThread g_archiveOpener;
// Constant-initialised, so it is 0 before any constructor runs.
std::atomic<int> archiveOpened{0};
ExePathProvider g_openerProvider = nullptr;

void RunOpener(void*) { EnsureOpen(g_openerProvider); }

}  // namespace

CArchiveStore& ProcessArchiveStore() { return g_archiveStore; }

void SetProcessSearchRules(const CSearchRules& rules) {
  platform::CLockGuard guard(g_archiveLock);
  if (archiveOpened.load(std::memory_order_relaxed) == 0) g_archiveStore.SetSearchRules(rules);
}

void SetProcessFeatureVersion(int32_t version) { g_archiveStore.SetFeatureVersion(version); }

void EnsureOpen(ExePathProvider provider) {
  EnsureOpenOnce(g_archiveStore, g_archiveLock, archiveOpened, provider);
}

bool StartOpeningInBackground(ExePathProvider provider) {
  if (g_openerProvider != nullptr || provider == nullptr) return false;
  g_openerProvider = provider;
  return g_archiveOpener.Start(RunOpener, nullptr);
}

void EnsureOpenOnce(CArchiveStore& store, platform::CLock& lock, std::atomic<int>& opened,
                    ExePathProvider provider) {
  if (opened.load(std::memory_order_acquire) != 0) return;
  platform::CLockGuard guard(lock);
  if (opened.load(std::memory_order_relaxed) != 0) return;
  try {
    const CText path = provider != nullptr ? provider() : CText();
    store.OpenPath(path.GetString());
  } catch (...) {
    // OpenPath throws nothing; a provider that throws leaves the store
    // unopened, an archive without entries, and nothing reaches the VM.
  }
  opened.store(1, std::memory_order_release);
}
