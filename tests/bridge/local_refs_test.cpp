// The natives free every local reference they make, on every path: the
// class loader's findClass runs once per class the application loads.
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "bridge/ref_counting_env.h"

namespace {

struct CFindClassCase {
  const char* why;
  const char* failing;
  bool named;
  bool pendingAfter;  // an exception (the VM's own, or ClassNotFoundException) for the Java caller
};

TEST(LocalRefs, FindClassFreesItsReferencesOnEveryReturn) {
  const CFindClassCase cases[] = {
      {"ClassNotFoundException cannot be made", "GetMethodID", true, true},
      {"null name", "", false, true},
      {"a class the archives do not hold", "", true, true},
  };
  for (const CFindClassCase& c : cases) {
    bridgetest::CRefCountingEnv fake;
    fake.Vm().failing = c.failing;
    char loaderToken = 0, nameToken = 0;
    jobject loader = reinterpret_cast<jobject>(&loaderToken);
    jstring name = c.named ? reinterpret_cast<jstring>(&nameToken) : nullptr;
    EXPECT_EQ(nullptr, Java_com_tarnwick_zun_KorvaneClassLoader_findClass(fake.Env(), loader, name)) << c.why;
    EXPECT_TRUE(fake.Vm().live.empty()) << c.why << ": " << fake.Vm().live.size() << " left";
    EXPECT_EQ(0, fake.Vm().strayDeletes) << c.why;
    EXPECT_EQ(c.pendingAfter, fake.Vm().pending) << c.why;
  }
}

}  // namespace
