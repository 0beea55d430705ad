// Writes a key of its own under HKEY_LOCAL_MACHINE (the Wine prefix allows
// that) and removes it again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/registry.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\ZunPlatformTest\\Java Runtime Environment";

class RegistryWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    if (status != ERROR_SUCCESS) GTEST_SKIP() << "cannot write HKEY_LOCAL_MACHINE here (error " << status << ")";
  }
  void TearDown() override {
    if (m_key == nullptr) return;
    RegCloseKey(m_key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZunPlatformTest");
  }
  void Set(const char* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(m_key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  HKEY m_key = nullptr;
};

TEST_F(RegistryWinTest, ReadsATerminatedText) {
  Set("CurrentVersion", REG_SZ, std::string("1.8", 4));
  std::string value;
  ASSERT_TRUE(platform::ReadMachineRegistryText(kKey, "CurrentVersion", &value));
  EXPECT_EQ(value, "1.8");

  Set("Longest", REG_BINARY, std::string(259, 'j') + '\0');
  ASSERT_TRUE(platform::ReadMachineRegistryText(kKey, "Longest", &value));
  EXPECT_EQ(value, std::string(259, 'j')) << "259 characters and the zero fill the 260 bytes";

  Set("Early", REG_BINARY, std::string("ab\0cd", 5));
  ASSERT_TRUE(platform::ReadMachineRegistryText(kKey, "Early", &value));
  EXPECT_EQ(value, "ab") << "the text ends at the first zero";
}

TEST_F(RegistryWinTest, ValuesWithoutATerminatorInTheBufferAreNotFound) {
  std::string value = "unchanged";
  Set("Full", REG_BINARY, std::string(260, 'x'));
  EXPECT_FALSE(platform::ReadMachineRegistryText(kKey, "Full", &value)) << "260 bytes, no zero";
  Set("FullText", REG_SZ, std::string(260, 'x'));
  EXPECT_FALSE(platform::ReadMachineRegistryText(kKey, "FullText", &value)) << "a text stored without its zero";
  Set("Short", REG_BINARY, std::string(5, 'x'));
  EXPECT_FALSE(platform::ReadMachineRegistryText(kKey, "Short", &value)) << "5 bytes, no zero";
  Set("Large", REG_SZ, std::string(400, 'y') + '\0');
  EXPECT_FALSE(platform::ReadMachineRegistryText(kKey, "Large", &value)) << "larger than the buffer";
  EXPECT_FALSE(platform::ReadMachineRegistryText(kKey, "Missing", &value));
  EXPECT_FALSE(platform::ReadMachineRegistryText("SOFTWARE\\ZunPlatformTest\\Nothing", "CurrentVersion", &value));
  EXPECT_EQ(value, "unchanged");
}

}  // namespace
