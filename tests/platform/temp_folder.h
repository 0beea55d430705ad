// A fresh folder under the system's temporary folder, removed with all its
// contents when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolderTest() : folder_("zun-platform-"), root_(folder_.Path()) {}

  // The path of `name` inside the folder, in the platform's own form.
  std::string PathOf(const std::string& name) const { return (root_ / name).string(); }
  std::string Root() const { return root_.string(); }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    (void)WriteBytes(root_ / name, bytes);
    return PathOf(name);
  }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(root_ / name);
    return PathOf(name);
  }

  CTempFolder folder_;
  const std::filesystem::path root_;
};
