// Helpers shared by the native methods of this module.
#pragma once

#include <jni.h>

#include "base/text.h"

// Opens the process-wide archive store on the first call of the process,
// from the configured executable's path.
void OpenArchiveStore();

// The characters of `text` as narrow text in *out. False when `text` is
// null (out is then empty) or its characters cannot be had (the VM's
// OutOfMemoryError is then pending).
[[nodiscard]] bool JavaStringToText(JNIEnv* env, jstring text, CText* out);
