// On linux the compiled-in tables follow LC_ALL, LC_MESSAGES and LANG.
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Message {
  int id;
  // The index is the language number, so this order must match the locales array in
  // EveryMessageInEachLanguage.
  const char* texts[3];  // English, Traditional Chinese, Simplified Chinese (UTF-8)
};

// Expands the shared message list into rows, so a message added there is tested without a change
// here.
const Message kMessages[] = {
#define ZUN_MESSAGE(id, name, en, tw, cn) {id, {en, tw, cn}},
#include "messages/messages.inc"
#undef ZUN_MESSAGE
};

// Sets the locale variables for one test and puts the old values back.
class StringTableLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      // Remembers whether the variable existed, since an empty value and an unset variable must be
      // restored differently.
      m_had[i] = value != nullptr;
      // The value is copied because the pointer from getenv may not outlive the unsetenv below.
      if (value != nullptr) m_saved[i] = value;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (m_had[i])
        setenv(kNames[i], m_saved[i].c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  // LC_ALL outranks the other two variables. Only the environment changes, without setlocale, so a
  // lookup must not keep the language of an earlier load.
  static void UseLocale(const char* name) { setenv("LC_ALL", name, 1); }

  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool m_had[3] = {};
  std::string m_saved[3];
};

TEST_F(StringTableLocale, EveryMessageInEachLanguage) {
  const char* locales[3] = {"en_US.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8"};
  for (int language = 0; language < 3; ++language) {
    UseLocale(locales[language]);
    for (const Message& m : kMessages) {
      CText t;
      ASSERT_TRUE(t.LoadFromStringTable(m.id)) << locales[language] << " id " << m.id;
      EXPECT_STREQ(t.GetString(), m.texts[language]) << locales[language] << " id " << m.id;
    }
  }
}

TEST_F(StringTableLocale, VersionMessageFormats) {
  const struct {
    const char* locale;
    const char* expected;
  } rows[] = {
      {"C", "Java virtual machine version 1.5 is too low, require 1.6 or higher."},
      {"en_US.UTF-8", "Java virtual machine version 1.5 is too low, require 1.6 or higher."},
      {"zh_CN.UTF-8", "Java 虚拟机版本 1.5 太低，需要 1.6 或更高版本。"},
      {"zh_TW.UTF-8", "Java 虛擬機版本 1.5 太低，需要 1.6 或更高版本。"},
  };
  for (const auto& row : rows) {
    UseLocale(row.locale);
    CText message;
    ASSERT_TRUE(message.LoadFromStringTable(6)) << row.locale;
    CText text;
    // The format comes from the table at run time, so the compiler cannot check these arguments.
    // They are the found version, then the required one: 1, 5 gives 1.5 and 1, 6 gives 1.6 in each
    // language.
    text.Format(message.GetString(), 1, 5, 1, 6);
    EXPECT_STREQ(text.GetString(), row.expected) << row.locale;
  }
}

}  // namespace
