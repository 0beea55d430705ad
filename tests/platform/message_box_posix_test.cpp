#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/message_box.h"
#include "support/temp_folder.h"

namespace {

// A text that a shell would have expanded or split.
const char kText[] = "It's $HOME; `id` <b>&amp; \"two  spaces\"";

// Stand-in dialog programs on a PATH of their own, recording their
// arguments one a line; the display variables and PATH are restored after.
class DesktopDialogTest : public ::testing::Test {
 protected:
  DesktopDialogTest() : m_folder("zun-dialog-") {}

  void SetUp() override {
    for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY"}) {
      std::string value;
      m_saved.push_back({name, platform::GetEnv(name, &value), value});
      unsetenv(name);
    }
    ASSERT_TRUE(platform::SetEnv("PATH", (m_folder.Path() / "bin").c_str()));
    std::filesystem::create_directories(m_folder.Path() / "bin");
  }
  void TearDown() override {
    for (const Saved& s : m_saved) {
      if (s.set)
        (void)platform::SetEnv(s.name, s.value.c_str());
      else
        unsetenv(s.name);
    }
  }

  void Install(const std::string& name, bool executable = true) {
    const auto path = m_folder.Path() / "bin" / name;
    const std::string record = (m_folder.Path() / (name + ".args")).string();
    ASSERT_TRUE(WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n"));
    chmod(path.c_str(), executable ? 0755 : 0644);
  }
  // The recorded arguments of `name`; "<not run>" when it did not run.
  std::string Recorded(const std::string& name) const {
    const auto path = m_folder.Path() / (name + ".args");
    if (!std::filesystem::exists(path)) return "<not run>";
    return ReadBytes(path);
  }
  // Shows the warning with standard error in a file; returns what it got.
  static std::string Show() {
    testing::internal::CaptureStderr();
    platform::ShowWarning(nullptr, kText, "Error");
    return testing::internal::GetCapturedStderr();
  }

  CTempFolder m_folder;

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

TEST_F(DesktopDialogTest, WarningGoesToStandardErrorOnOneLine) {
  EXPECT_EQ(Show(), std::string("Error: ") + kText + "\n");
}

TEST_F(DesktopDialogTest, ADisplayAndNoTerminalAlsoShowTheDialogOfTheFirstProgramFound) {
  const std::string zenity = std::string("--error\n--no-markup\n--title=Error\n--text=") + kText + "\n";
  const std::string kdialog = std::string("--title\nError\n--error\n") + kText + "\n";
  struct Case {
    const char* what;
    bool zenity, zenityExecutable, kdialog;
    const char* display;
    const char* wayland;
    std::string zenityArgs, kdialogArgs;
  } cases[] = {
      {"both installed", true, true, true, ":99", nullptr, zenity, "<not run>"},
      {"only kdialog", false, false, true, ":99", nullptr, "<not run>", kdialog},
      {"zenity not executable", true, false, true, ":99", nullptr, "<not run>", kdialog},
      {"a Wayland display", true, true, false, nullptr, "wayland-0", zenity, "<not run>"},
      {"no display", true, true, true, nullptr, nullptr, "<not run>", "<not run>"},
      {"an empty display", true, true, true, "", "", "<not run>", "<not run>"},
      {"neither installed", false, false, false, ":99", nullptr, "<not run>", "<not run>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(m_folder.Path());
    std::filesystem::create_directories(m_folder.Path() / "bin");
    if (c.zenity) Install("zenity", c.zenityExecutable);
    if (c.kdialog) Install("kdialog");
    if (c.display) (void)platform::SetEnv("DISPLAY", c.display); else unsetenv("DISPLAY");
    if (c.wayland) (void)platform::SetEnv("WAYLAND_DISPLAY", c.wayland); else unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(Show(), std::string("Error: ") + kText + "\n") << c.what;
    EXPECT_EQ(Recorded("zenity"), c.zenityArgs) << c.what;
    EXPECT_EQ(Recorded("kdialog"), c.kdialogArgs) << c.what;
  }
}

TEST_F(DesktopDialogTest, AStandardErrorOnATerminalShowsNoDialog) {
  Install("zenity");
  ASSERT_TRUE(platform::SetEnv("DISPLAY", ":99"));
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  const int saved = dup(STDERR_FILENO);
  dup2(slave, STDERR_FILENO);
  platform::ShowWarning(nullptr, kText, "Error");
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(slave);
  close(master);
  EXPECT_EQ(Recorded("zenity"), "<not run>");
}

}  // namespace
