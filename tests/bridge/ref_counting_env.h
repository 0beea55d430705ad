// A stand-in for the VM's function table that keeps count of local
// references: every reference it hands out stays live until deleted, and
// one named call can be made to fail the way the VM fails it (null and a
// pending exception).
#pragma once

#include <jni.h>

#include <cstring>
#include <set>
#include <string>

namespace bridgetest {

struct CRefVm {
  std::string failing;   // this call gives null (JNI_ERR) and throws
  std::string throwing;  // this call gives its result but throws as well
  std::set<const void*> live;
  int strayDeletes = 0;  // deletions of references that were not live
  int registered = 0;    // successful RegisterNatives calls
  std::string missingNative;  // a native the class files lack: registering it fails
  int defined = 0;       // successful DefineClass calls
  bool pending = false;
  char slots[256] = {};
  int made = 0;
};
inline CRefVm*& CurrentRefVm() {
  static CRefVm* vm = nullptr;
  return vm;
}

// True when `call` is the one to fail; the exception is then pending.
inline bool Fails(const char* call) {
  CRefVm* vm = CurrentRefVm();
  if (vm->throwing == call) vm->pending = true;
  if (vm->failing != call) return false;
  vm->pending = true;
  return true;
}
inline jobject NewRef(const char* call) {
  CRefVm* vm = CurrentRefVm();
  if (Fails(call)) return nullptr;
  jobject ref = reinterpret_cast<jobject>(vm->slots + (vm->made++ % sizeof(vm->slots)));
  vm->live.insert(ref);
  return ref;
}
inline jmethodID MethodId(const char* call) {
  static char token;
  return Fails(call) ? nullptr : reinterpret_cast<jmethodID>(&token);
}

inline jclass JNICALL RcFindClass(JNIEnv*, const char*) { return static_cast<jclass>(NewRef("FindClass")); }
inline jclass JNICALL RcGetObjectClass(JNIEnv*, jobject) { return static_cast<jclass>(NewRef("GetObjectClass")); }
inline jmethodID JNICALL RcGetMethodID(JNIEnv*, jclass, const char*, const char*) { return MethodId("GetMethodID"); }
inline jmethodID JNICALL RcGetStaticMethodID(JNIEnv*, jclass, const char*, const char*) {
  return MethodId("GetStaticMethodID");
}
inline jobject JNICALL RcCallObjectMethodV(JNIEnv*, jobject, jmethodID, va_list) { return NewRef("CallObjectMethod"); }
inline jobject JNICALL RcCallStaticObjectMethodV(JNIEnv*, jclass, jmethodID, va_list) {
  return NewRef("CallStaticObjectMethod");
}
inline jstring JNICALL RcNewStringUTF(JNIEnv*, const char*) { return static_cast<jstring>(NewRef("NewStringUTF")); }
inline jsize JNICALL RcGetStringLength(JNIEnv*, jstring) { return 3; }
inline const jchar* JNICALL RcGetStringChars(JNIEnv*, jstring, jboolean*) {
  static const jchar chars[] = {'n', '.', 'X', 0};
  return chars;
}
inline void JNICALL RcReleaseStringChars(JNIEnv*, jstring, const jchar*) {}
inline jint JNICALL RcRegisterNatives(JNIEnv*, jclass, const JNINativeMethod* methods, jint) {
  if (Fails("RegisterNatives")) return JNI_ERR;
  if (CurrentRefVm()->missingNative == methods[0].name) {
    CurrentRefVm()->pending = true;
    return JNI_ERR;
  }
  ++CurrentRefVm()->registered;
  return JNI_OK;
}
inline jclass JNICALL RcDefineClass(JNIEnv*, const char*, jobject, const jbyte*, jsize) {
  jclass cls = static_cast<jclass>(NewRef("DefineClass"));
  if (cls != nullptr) ++CurrentRefVm()->defined;
  return cls;
}
inline jobject JNICALL RcNewObjectV(JNIEnv*, jclass, jmethodID, va_list) { return NewRef("NewObject"); }
inline jint JNICALL RcThrow(JNIEnv*, jthrowable) {
  CurrentRefVm()->pending = true;
  return JNI_OK;
}
inline jboolean JNICALL RcExceptionCheck(JNIEnv*) { return CurrentRefVm()->pending ? JNI_TRUE : JNI_FALSE; }
inline void JNICALL RcExceptionClear(JNIEnv*) { CurrentRefVm()->pending = false; }
inline void JNICALL RcExceptionDescribe(JNIEnv*) { CurrentRefVm()->pending = false; }
inline void JNICALL RcDeleteLocalRef(JNIEnv*, jobject ref) {
  if (CurrentRefVm()->live.erase(ref) == 0) ++CurrentRefVm()->strayDeletes;
}

// Owns the table and the environment that points to it.
class CRefCountingEnv {
 public:
  CRefCountingEnv() {
    std::memset(&m_table, 0, sizeof m_table);
    m_table.FindClass = RcFindClass;
    m_table.GetObjectClass = RcGetObjectClass;
    m_table.GetMethodID = RcGetMethodID;
    m_table.GetStaticMethodID = RcGetStaticMethodID;
    m_table.CallObjectMethodV = RcCallObjectMethodV;
    m_table.CallStaticObjectMethodV = RcCallStaticObjectMethodV;
    m_table.NewStringUTF = RcNewStringUTF;
    m_table.GetStringLength = RcGetStringLength;
    m_table.GetStringChars = RcGetStringChars;
    m_table.ReleaseStringChars = RcReleaseStringChars;
    m_table.RegisterNatives = RcRegisterNatives;
    m_table.DefineClass = RcDefineClass;
    m_table.NewObjectV = RcNewObjectV;
    m_table.Throw = RcThrow;
    m_table.ExceptionCheck = RcExceptionCheck;
    m_table.ExceptionClear = RcExceptionClear;
    m_table.ExceptionDescribe = RcExceptionDescribe;
    m_table.DeleteLocalRef = RcDeleteLocalRef;
    m_env.functions = &m_table;
    CurrentRefVm() = &m_vm;
  }
  ~CRefCountingEnv() { CurrentRefVm() = nullptr; }
  CRefCountingEnv(const CRefCountingEnv&) = delete;
  CRefCountingEnv& operator=(const CRefCountingEnv&) = delete;

  JNIEnv* Env() { return &m_env; }
  CRefVm& Vm() { return m_vm; }

 private:
  JNINativeInterface_ m_table;
  JNIEnv m_env;
  CRefVm m_vm;
};

}  // namespace bridgetest
