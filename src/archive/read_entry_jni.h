// ReadEntry for the native methods: an entry of the archive tree as a new
// Java byte array.
#pragma once

#include <jni.h>

#include "archive/archive_store.h"
#include "base/text.h"

// Finds `path` in the subtree of `store` (CArchiveStore::Locate) and returns
// its decompressed bytes as a new Java byte array, decompressed straight
// into the array's elements. An entry of size 0 gives an empty array.
// Null when the path matches nothing or the entry's data is damaged or
// refused (no Java exception is raised then), and null with the VM's
// OutOfMemoryError pending when the array cannot be allocated. No JNI call
// is made while the store's lock is held.
jbyteArray ReadEntry(JNIEnv* env, CArchiveStore& store, const CText& path);

// The same for an entry already located; null for a miss (store null).
jbyteArray ReadEntryAt(JNIEnv* env, const CEntryLocation& found);
