// A payload of the size the store must handle: about 50 MB with 100 nested
// jars, every entry of every nested jar read back and compared.
#include <gtest/gtest.h>

#include "archive/archive_store.h"
#include "archive/store_helpers.h"
#include "archive/test_files.h"

namespace {

TEST(LargeArchive, FiftyMegabytesWithAHundredNestedJars) {
  const int jars = 100, entries = 50;
  const size_t entrySize = 13000;
  ziptest::TempDir dir;
  ziptest::Entries packed;
  for (int j = 0; j < jars; ++j) packed.push_back({ziptest::LargeJarName(j), ziptest::LargeJar(j, entries, entrySize)});
  const std::string bytes = ziptest::Pack(packed);
  EXPECT_GT(bytes.size(), 50u << 20);
  const std::string path = dir.Write("big.exe", bytes);
  CArchiveStore store(2);
  store.OpenPath(path.c_str());
  ASSERT_EQ(store.GetNestedCount(), jars);
  int wrong = 0;
  CByteBuffer out;
  for (int j = 0; j < jars; ++j) {
    ASSERT_NE(store.GetChild(j), nullptr) << j;
    for (int e = 0; e < entries; ++e) {
      const std::string request = ziptest::LargeJarName(j) + "!" + ziptest::LargeEntryName(e);
      if (!store.ReadEntry(CText(request.c_str()), &out) ||
          std::string(out.GetData(), out.GetLength()) != ziptest::LargeEntry(j, e, entrySize))
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // A plain name is served by the first jar in name order.
  ASSERT_TRUE(store.ReadEntry(CText(ziptest::LargeEntryName(3).c_str()), &out));
  EXPECT_EQ(std::string(out.GetData(), out.GetLength()), ziptest::LargeEntry(0, 3, entrySize));
}

}  // namespace
