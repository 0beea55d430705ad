// On Windows the messages are RT_STRING resources of the test program,
// chosen by the thread's language. Wine picks the resource language from
// the thread locale and ignores SetThreadUILanguage; Windows itself uses
// the UI language. The fixture sets both.
#include "base/text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/wide.h"

namespace {

struct Message {
  int id;
  const char16_t* texts[3];  // 1033, 1028, 2052
};

const Message kMessages[] = {
#define ZUN_MESSAGE(id, name, en, tw, cn) {id, {u"" en, u"" tw, u"" cn}},
#include "messages/messages.inc"
#undef ZUN_MESSAGE
};

const LANGID kLanguages[3] = {1033, 1028, 2052};

// The narrow form of a wide text, through the same conversion the texts use.
CText Narrow(const char16_t* text) {
  CText t;
  t.AssignFromWide(W(text));
  return t;
}

class StringTableLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_locale = GetThreadLocale();
    m_uiLanguage = GetThreadUILanguage();
  }
  void TearDown() override {
    SetThreadLocale(m_locale);
    SetThreadUILanguage(m_uiLanguage);
  }
  static void UseLanguage(LANGID language) {
    SetThreadUILanguage(language);
    ASSERT_TRUE(SetThreadLocale(MAKELCID(language, SORT_DEFAULT)));
  }

  LCID m_locale = 0;
  LANGID m_uiLanguage = 0;
};

TEST_F(StringTableLanguage, EveryMessageInEachLanguage) {
  for (int language = 0; language < 3; ++language) {
    UseLanguage(kLanguages[language]);
    for (const Message& m : kMessages) {
      CText t;
      ASSERT_TRUE(t.LoadFromStringTable(m.id)) << kLanguages[language] << " id " << m.id;
      EXPECT_STREQ(t.GetString(), Narrow(m.texts[language]).GetString())
          << kLanguages[language] << " id " << m.id;
    }
  }
  // The two Chinese tables and English differ in every message, so a wrong
  // language choice cannot pass the comparison above unnoticed.
  UseLanguage(2052);
  CText chinese;
  ASSERT_TRUE(chinese.LoadFromStringTable(10));
  EXPECT_STRNE(chinese.GetString(), "Error");
}

TEST_F(StringTableLanguage, VersionMessageFormats) {
  UseLanguage(1033);
  CText message, text;
  ASSERT_TRUE(message.LoadFromStringTable(6));
  text.Format(message.GetString(), 1, 5, 1, 6);
  EXPECT_STREQ(text.GetString(), "Java virtual machine version 1.5 is too low, require 1.6 or higher.");

  // The narrow text is in the ANSI code page, which cannot hold Chinese
  // unless it is 936: compare with the expected text converted the same
  // way. Under code page 1252 (Wine's default) this checks the shape of the
  // text only; the exact units are checked by ResourceUnitsPerLanguage.
  UseLanguage(2052);
  ASSERT_TRUE(message.LoadFromStringTable(6));
  text.Format(message.GetString(), 1, 5, 1, 6);
  EXPECT_STREQ(text.GetString(), Narrow(u"Java 虚拟机版本 1.5 太低，需要 1.6 或更高版本。").GetString());
  if (GetACP() == 936) {
    CWideText wide;
    wide.AssignFromNarrow(text.GetString());
    EXPECT_EQ(U16(wide), u"Java 虚拟机版本 1.5 太低，需要 1.6 或更高版本。");
  }
}

// Walks the block of each language as LoadFromStringTable does, but on the
// UTF-16 units, so the Chinese texts are checked exactly whatever the code
// page.
TEST(StringTableResource, ResourceUnitsPerLanguage) {
  HMODULE self = GetModuleHandleA(nullptr);
  for (int language = 0; language < 3; ++language) {
    HRSRC info = FindResourceExA(self, MAKEINTRESOURCEA(6) /* RT_STRING */, MAKEINTRESOURCEA(1),
                                 kLanguages[language]);
    ASSERT_NE(info, nullptr) << kLanguages[language];
    const auto* units = static_cast<const char16_t*>(LockResource(LoadResource(self, info)));
    const size_t count = SizeofResource(self, info) / 2;
    size_t position = 0;
    for (int id = 0; id < 16; ++id) {
      ASSERT_LT(position, count);
      const std::u16string entry(units + position + 1, units[position]);
      position += units[position] + 1u;
      const char16_t* expected = u"";
      for (const Message& m : kMessages)
        if (m.id == id) expected = m.texts[language];
      EXPECT_EQ(entry, expected) << kLanguages[language] << " id " << id;
    }
  }
}

}  // namespace
