// The modal warning message shown for start-up errors.
#pragma once

namespace platform {

// Windows: MessageBoxA(owner, text, caption, MB_OK | MB_ICONWARNING),
// returning after the user has dismissed it. The console launcher (built
// with ZUN_CONSOLE_PROGRAM): WriteWarningLine. Elsewhere: WriteWarningLine;
// when standard error is not a terminal and a display is set (DISPLAY or
// WAYLAND_DISPLAY), also the error dialog of zenity or else kdialog, found
// on PATH, returning once it is closed (no dialog when neither is
// installed). `owner` may be null.
void ShowWarning(void* owner, const char* text, const char* caption);

// The caption and the text on one line of standard error, "caption: text".
void WriteWarningLine(const char* text, const char* caption);

}  // namespace platform
