// Folder links in a libs tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/launch_config.h"

namespace {

using Strings = std::vector<std::string>;

Strings Entries(const std::string& classPath) {
  Strings entries;
  size_t at = 0;
  for (;;) {
    const size_t end = classPath.find(':', at);
    entries.push_back(classPath.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return entries;
}

TEST_F(ConfigTest, LinkCyclesInALibsTreeEndAndListEachFolderOnce) {
  const std::string exe = WriteExe("app/App", "libs lib\r\n");
  WriteFile("app/lib/a.jar", "");
  WriteFile("app/lib/sub/b.jar", "");
  WriteFile("app/shared/s.jar", "");
  namespace fs = std::filesystem;
  // Two links back to the top at two levels: without a guard the walk
  // would branch endlessly.
  fs::create_directory_symlink(PathOf("app/lib"), PathOf("app/lib/up1"));
  fs::create_directory_symlink("..", PathOf("app/lib/up2"));
  fs::create_directory_symlink("../..", PathOf("app/lib/sub/top"));
  fs::create_directory_symlink("..", PathOf("app/lib/sub/back"));
  // Two links to one folder outside the tree: it is entered once.
  fs::create_directory_symlink("../shared", PathOf("app/lib/x"));
  fs::create_directory_symlink("../shared", PathOf("app/lib/y"));
  // A link to an archive is a file like any other.
  fs::create_symlink("a.jar", PathOf("app/lib/linked.jar"));

  Strings entries = Entries(Load(exe).BuildClassPath().GetString());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), exe);
  entries.erase(entries.begin());
  // Which path the shared folder is listed under depends on the listing order.
  const auto shared = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
    return e.size() > 6 && e.compare(e.size() - 6, 6, "/s.jar") == 0;
  });
  ASSERT_NE(shared, entries.end());
  EXPECT_TRUE(*shared == PathOf("app/lib/x/s.jar") || *shared == PathOf("app/lib/y/s.jar")) << *shared;
  entries.erase(shared);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (Strings{PathOf("app/lib/a.jar"), PathOf("app/lib/linked.jar"), PathOf("app/lib/sub/b.jar")}));
}

}  // namespace
