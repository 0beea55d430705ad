#include "launch/startup_error.h"

#include "platform/message_box.h"
#include "splash/splash.h"

CText FormatStartupMessage(int id, const CVersionPair& versions) {
  CText text;
  if (!text.LoadFromStringTable(id)) return text;
  if (id == ERR_VM_VERSION_TOO_LOW) {
    // The format comes from our own string table; the arguments are four
    // integers in the order every language's text expects.
    const CText format = text;
    text.Format(format.GetString(), versions.vmMajor, versions.vmMinor, versions.requiredMajor,
                versions.requiredMinor);
  }
  return text;
}

void ReportStartupError(EStartupCode code, const CVersionPair& versions) {
  const CText text = FormatStartupMessage(code, versions);
  CText caption;
  (void)caption.LoadFromStringTable(IDS_ERROR_CAPTION);
  platform::ShowWarning(GetWindowHandle(), text.GetString(), caption.GetString());
  CloseAfter(100);
}
