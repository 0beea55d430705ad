// Writes a key of its own under HKEY_LOCAL_MACHINE (the Wine prefix allows
// that) and removes it again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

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

TEST_F(RegistryWinTest, ListsTheSubkeys) {
  for (const char* name : {"17.0.2", "21", "1.8"}) {
    HKEY sub;
    ASSERT_EQ(RegCreateKeyExA(m_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListMachineRegistrySubkeys(kKey, &names));
  for (const char* name : {"17.0.2", "21", "1.8"}) RegDeleteKeyA(m_key, name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.8", "17.0.2", "21"}));
  ASSERT_TRUE(platform::ListMachineRegistrySubkeys(kKey, &names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(platform::ListMachineRegistrySubkeys("SOFTWARE\\ZunPlatformTest\\Nothing", &names));
}

// A key written only into the other bitness's view is not read. Where the
// system has one view only (32-bit Windows) there is nothing to tell apart.
TEST_F(RegistryWinTest, ReadsTheViewOfItsOwnBitness) {
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const char* const path = "SOFTWARE\\ZunPlatformViewTest";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | other, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string text("other\0", 6);
  RegSetValueExA(key, "CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), 6);
  RegCloseKey(key);
  HKEY own;
  const REGSAM mine = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  const bool shared = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | mine, &own) == ERROR_SUCCESS;
  if (shared) RegCloseKey(own);
  std::string value;
  const bool read = platform::ReadMachineRegistryText(path, "CurrentVersion", &value);
  std::vector<std::string> names;
  const bool listed = platform::ListMachineRegistrySubkeys(path, &names);
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, other, 0);
  if (shared) GTEST_SKIP() << "one registry view only";
  EXPECT_FALSE(read);
  EXPECT_FALSE(listed);
}

}  // namespace
