#include "platform/message_box.h"

namespace platform {

// No window system is assumed: the message goes to standard error.
void ShowWarning(void* owner, const char* text, const char* caption) { WriteWarningLine(text, caption); }

}  // namespace platform
