// The compiled-in tables follow the locale variables at each call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/string_table.h"

namespace {

class LocaleVariablesTest : public ::testing::Test {
 protected:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      m_saved[i].set = value != nullptr;
      if (value != nullptr) m_saved[i].value = value;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (m_saved[i].set)
        setenv(kNames[i], m_saved[i].value.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }

  // Entry `id` of block 1 in UTF-8.
  static std::string Message(int id) {
    const uint16_t* units = nullptr;
    int count = 0;
    if (!platform::FindStringTableBlock(1, nullptr, &units, &count)) return "<no block>";
    int at = 0;
    for (int i = 0; i < id && at < count; ++i) at += 1 + units[at];
    if (at >= count) return "<past the end>";
    const int length = units[at];
    if (length == 0) return std::string();
    std::string out(static_cast<size_t>(platform::Utf16ToNarrow(units + at + 1, length, nullptr, 0)), '\0');
    platform::Utf16ToNarrow(units + at + 1, length, &out[0], static_cast<int>(out.size()));
    return out;
  }

  struct Saved {
    bool set = false;
    std::string value;
  } m_saved[3];
};

TEST_F(LocaleVariablesTest, NoLocaleGivesEnglish) {
  EXPECT_EQ(Message(1), "Java Runtime Environment not found.");
  EXPECT_EQ(Message(10), "Error");
  EXPECT_EQ(Message(11).rfind("A Java Runtime Environment was found", 0), 0u);
  EXPECT_EQ(Message(12), "The executable file can not be read.");
  EXPECT_EQ(Message(13), "");
  EXPECT_EQ(Message(15), "");
}

TEST_F(LocaleVariablesTest, EachLanguageHasItsOwnTexts) {
  setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(Message(10), "錯誤");
  EXPECT_EQ(Message(9), "可執行檔生成之後不允許被修改。");
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(Message(10), "错误");
  EXPECT_EQ(Message(6), "Java 虚拟机版本 %d.%d 太低，需要 %d.%d 或更高版本。");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Message(6), "Java virtual machine version %d.%d is too low, require %d.%d or higher.");
}

TEST_F(LocaleVariablesTest, FirstSetAndNonEmptyVariableWins) {
  setenv("LANG", "zh_CN", 1);
  setenv("LC_MESSAGES", "zh_HK", 1);
  EXPECT_EQ(Message(10), "錯誤") << "LC_MESSAGES before LANG";
  setenv("LC_ALL", "en_GB", 1);
  EXPECT_EQ(Message(10), "Error") << "LC_ALL before both";
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(Message(10), "錯誤") << "an empty LC_ALL is skipped";
  setenv("LC_MESSAGES", "", 1);
  EXPECT_EQ(Message(10), "错误");
}

}  // namespace
