// A fresh folder under the system's temporary folder, removed with all its
// contents when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("zun-platform-" + std::to_string(seed()) + "-" + std::to_string(tick));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The path of `name` inside the folder, in the platform's own form.
  std::string PathOf(const std::string& name) const { return (root_ / name).string(); }
  std::string Root() const { return root_.string(); }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(root_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(root_ / name);
    return PathOf(name);
  }

  std::filesystem::path root_;
};
