// The process-wide archive store: the archive appended to the running
// executable, with every archive nested in it down to the third level,
// opened once on first use and never destroyed.
#pragma once

#include <atomic>

#include "archive/archive_store.h"
#include "base/text.h"
#include "platform/sync.h"

// Supplies the path of the file to open: the running executable. Called
// under the global archive lock, so it must make no JNI call.
typedef CText (*ExePathProvider)();

// The process-wide store, built with depth 2 before the program entry runs.
// Use it only after EnsureOpen.
CArchiveStore& ProcessArchiveStore();

// Opens the process-wide store from the path `provider` gives, once for the
// process: the first caller opens it while later callers wait, and every
// caller returns only when the whole tree is built. A failed opening leaves
// an empty store and is not retried. Never throws.
void EnsureOpen(ExePathProvider provider);

// Starts EnsureOpen(provider) on a thread of its own, so that the store is
// built while the caller goes on (the launcher creates the VM meanwhile);
// a later EnsureOpen waits for it to finish. For one thread only, called
// at most once: false, with nothing started, on a second call or when no
// thread can be had (EnsureOpen then opens the store on first use).
// Once the store is open, the thread calls then(context) when it is given.
bool StartOpeningInBackground(ExePathProvider provider, void (*then)(void*) = nullptr, void* context = nullptr);
// Waits for the thread StartOpeningInBackground started, `then` included;
// returns at once when none was. For the thread that started it.
void JoinOpeningInBackground();

// The search rules of the process-wide store; the order takes effect only
// when set before the store is opened.
void SetProcessSearchRules(const CSearchRules& rules);
// The feature version of the process-wide store, which may come after it
// was opened (CArchiveStore::SetFeatureVersion).
void SetProcessFeatureVersion(int32_t version);

// The once-only opening on explicit state; EnsureOpen is this on the
// process-wide store, its lock and its flag. `opened` is set with release
// order after the tree is complete, and read with acquire order, so a
// caller that sees it set sees the finished tree.
void EnsureOpenOnce(CArchiveStore& store, platform::CLock& lock, std::atomic<int>& opened,
                    ExePathProvider provider);
