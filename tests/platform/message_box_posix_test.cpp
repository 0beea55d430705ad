#include <gtest/gtest.h>

#include "platform/message_box.h"

namespace {

TEST(MessageBoxPosixTest, WarningGoesToStandardErrorOnOneLine) {
  testing::internal::CaptureStderr();
  platform::ShowWarning(nullptr, "Java Runtime Environment not found.", "Error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Java Runtime Environment not found.\n");
}

}  // namespace
