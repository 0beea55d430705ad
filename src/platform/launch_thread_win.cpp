#include "platform/launch_thread.h"

namespace platform {

int RunLaunchThread(size_t stackSize, int (*fn)(void*), void* arg) { return fn(arg); }

}  // namespace platform
