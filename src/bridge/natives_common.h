// Helpers shared by the native methods of this module.
#pragma once

#include <jni.h>

#include "base/text.h"
#include "vmhost/jvm_host.h"  // JavaStringToText, the pending-exception helpers
#include "vmhost/local_ref.h"

// Opens the process-wide archive store on the first call of the process,
// from the configured executable's path.
void OpenArchiveStore();
