// A fresh folder under the system's temporary folder, removed with all its
// contents when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolderTest() : m_folder("zun-platform-"), m_root(m_folder.Path()) {}

  // The path of `name` inside the folder, in the platform's own form.
  std::string PathOf(const std::string& name) const { return (m_root / name).string(); }
  std::string Root() const { return m_root.string(); }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    (void)WriteBytes(m_root / name, bytes);
    return PathOf(name);
  }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(m_root / name);
    return PathOf(name);
  }

  CTempFolder m_folder;
  const std::filesystem::path m_root;
};
