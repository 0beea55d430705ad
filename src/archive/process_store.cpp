#include "archive/process_store.h"

namespace {

// Built before the entry runs and never destroyed: after main has returned,
// the VM's daemon threads may still be looking classes up while the
// process exits, and the exit must not take the tree from under them.
CArchiveStore& g_archiveStore = *new CArchiveStore(2);
platform::CLock& g_archiveLock = *new platform::CLock;
platform::CThread& g_archiveOpener = *new platform::CThread;
// Constant-initialised, so it is 0 before any constructor runs.
std::atomic<int> archiveOpened{0};
ExePathProvider g_openerProvider = nullptr;
void (*g_openerThen)(void*) = nullptr;
void* g_openerContext = nullptr;

void RunOpener(void*) {
  EnsureOpen(g_openerProvider);
  if (g_openerThen != nullptr) g_openerThen(g_openerContext);
}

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

void JoinOpeningInBackground() { g_archiveOpener.Join(); }

bool StartOpeningInBackground(ExePathProvider provider, void (*then)(void*), void* context) {
  if (g_openerProvider != nullptr || provider == nullptr) return false;
  g_openerProvider = provider;
  g_openerThen = then;
  g_openerContext = context;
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
