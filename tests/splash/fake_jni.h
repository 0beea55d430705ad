// A stand-in for the VM's function table, enough for the SplashScreen
// natives: constructor look-ups and new objects, every call logged.
#pragma once

#include <jni.h>

#include <cstring>
#include <string>
#include <vector>

namespace splashtest {

struct CFakeVm {
  std::vector<std::string> log;
  int objects = 0;  // the objects made so far; each is a distinct address
  char storage[16] = {};
};
inline CFakeVm*& CurrentFakeVm() {
  static CFakeVm* vm = nullptr;
  return vm;
}

inline jmethodID JNICALL FakeGetMethodID(JNIEnv*, jclass cls, const char* name, const char* signature) {
  CurrentFakeVm()->log.push_back(std::string("GetMethodID ") + name + " " + signature);
  return reinterpret_cast<jmethodID>(cls);
}
inline jobject JNICALL FakeNewObjectV(JNIEnv*, jclass cls, jmethodID method, va_list) {
  CFakeVm* vm = CurrentFakeVm();
  vm->log.push_back(method == reinterpret_cast<jmethodID>(cls) ? "NewObject" : "NewObject with another method");
  return reinterpret_cast<jobject>(vm->storage + (vm->objects++ % sizeof(vm->storage)));
}
inline jboolean JNICALL FakeExceptionCheck(JNIEnv*) { return JNI_FALSE; }

// Owns the table and the environment that points to it.
class CFakeEnv {
 public:
  CFakeEnv() {
    std::memset(&m_table, 0, sizeof m_table);
    m_table.GetMethodID = FakeGetMethodID;
    m_table.NewObjectV = FakeNewObjectV;
    m_table.ExceptionCheck = FakeExceptionCheck;
    m_env.functions = &m_table;
    CurrentFakeVm() = &m_vm;
  }
  ~CFakeEnv() { CurrentFakeVm() = nullptr; }
  CFakeEnv(const CFakeEnv&) = delete;
  CFakeEnv& operator=(const CFakeEnv&) = delete;

  JNIEnv* Env() { return &m_env; }
  CFakeVm& Vm() { return m_vm; }
  // A class handle for the calls; never dereferenced.
  jclass SplashClass() { return reinterpret_cast<jclass>(&m_classToken); }

 private:
  JNINativeInterface_ m_table;
  JNIEnv m_env;
  CFakeVm m_vm;
  int m_classToken = 0;
};

}  // namespace splashtest
