#include "platform/message_box.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/program_path.h"

extern char** environ;

namespace platform {
namespace {

bool IsSet(const char* name) {
  std::string value;
  return GetEnv(name, &value) && !value.empty();
}

// A user who started the program from a desktop, not a terminal, sees no
// standard error: the message then also goes to the desktop's own dialog
// program, when one is installed. The arguments go straight to the program,
// never through a shell, so the text needs no quoting.
void ShowDesktopDialog(const char* text, const char* caption) {
  if (isatty(STDERR_FILENO) || (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))) return;
  const std::string title = caption;
  std::vector<std::string> args;
  std::string program = FindProgramOnPath("zenity");
  if (!program.empty()) {
    // Plain text: zenity would read '<' and '&' as markup.
    args = {"zenity", "--error", "--no-markup", "--title=" + title, std::string("--text=") + text};
  } else {
    program = FindProgramOnPath("kdialog");
    if (program.empty()) return;
    args = {"kdialog", "--title", title, "--error", text};
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  // Modal, as on Windows: back once the user has closed it.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// The message always goes to standard error, caption and text on one line.
void ShowWarning(void* owner, const char* text, const char* caption) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  WriteWarningLine(text, caption);
  ShowDesktopDialog(text, caption);
}

}  // namespace platform
