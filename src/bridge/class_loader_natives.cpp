// The natives of com/tarnwick/zun/KorvaneClassLoader: classes and resources
// out of the executable's archive tree.
//
// No lock is held here while the VM runs code: defineClass may re-enter the
// loader for a superclass on the same thread, and the store's own locks are
// taken only around the decompression of one entry.
#include "bridge/bridge.h"

#include "archive/process_store.h"
#include "archive/read_entry_jni.h"
#include "base/text_list.h"
#include "bridge/natives_common.h"
#include "vmhost/jvm_host.h"

namespace {

void AddFoundPath(void* userData, const CText& resourcePath) {
  static_cast<CTextList*>(userData)->Add(resourcePath);
}

jclass DefineArchiveClass(JNIEnv* env, jobject loader, jstring name) {
  CLocalRef cls(env, env->GetObjectClass(loader));
  jmethodID define =
      env->GetMethodID(cls.Get(), "defineClass", "(Ljava/lang/String;[BII)Ljava/lang/Class;");
  if (define == nullptr) return nullptr;  // the VM's NoSuchMethodError stays pending

  OpenArchiveStore();
  CText path;
  if (!JavaStringToText(env, name, &path)) return nullptr;
  path.ReplaceChar('.', '\\');
  path.Append(".class");
  CLocalRef bytes(env, ReadEntry(env, ProcessArchiveStore(), path));
  // A class the archives do not hold is a null result without exception;
  // a failed allocation leaves its OutOfMemoryError pending.
  if (!bytes) return nullptr;

  const jsize length = env->GetArrayLength(bytes.Get());
  // The name goes to defineClass exactly as received; whatever defineClass
  // throws stays pending for the Java caller.
  return static_cast<jclass>(env->CallObjectMethod(loader, define, name, bytes.Get(), 0, length));
}

jobject FirstResourceUrl(JNIEnv* env, jstring name) {
  OpenArchiveStore();
  CText path;
  if (!JavaStringToText(env, name, &path)) return nullptr;
  path.ReplaceChar('/', '\\');
  CText found;
  if (ProcessArchiveStore().FindResourcePath(path, found, CText(), nullptr, nullptr) != 1)
    return nullptr;
  return MakeResourceUrl(env, found);
}

jobject AllResourceUrls(JNIEnv* env, jstring name) {
  OpenArchiveStore();
  CLocalRef vectorClass(env, env->FindClass("java/util/Vector"));
  jmethodID init = vectorClass ? env->GetMethodID(vectorClass.Get(), "<init>", "()V") : nullptr;
  jmethodID add =
      init != nullptr ? env->GetMethodID(vectorClass.Get(), "add", "(Ljava/lang/Object;)Z") : nullptr;
  jmethodID elements =
      add != nullptr ? env->GetMethodID(vectorClass.Get(), "elements", "()Ljava/util/Enumeration;") : nullptr;
  CLocalRef vector(env, elements != nullptr ? env->NewObject(vectorClass.Get(), init) : nullptr);
  if (!vector) {
    PrintPendingException(env);
    return nullptr;
  }

  CText path;
  // A null name matches nothing: the enumeration stays empty.
  if (JavaStringToText(env, name, &path)) {
    path.ReplaceChar('/', '\\');
    CTextList found;
    CText unused;
    ProcessArchiveStore().FindResourcePath(path, unused, CText(), AddFoundPath, &found);
    for (int32_t i = 0; i < found.GetCount(); ++i) {
      // A URL that cannot be made is left out rather than listed as null.
      CLocalRef url(env, MakeResourceUrl(env, CText(found.GetEntry(i))));
      if (!url) continue;
      env->CallBooleanMethod(vector.Get(), add, url.Get());
      PrintPendingException(env);
    }
  } else {
    PrintPendingException(env);
  }

  jobject result = env->CallObjectMethod(vector.Get(), elements);
  if (result == nullptr) PrintPendingException(env);
  return result;
}

}  // namespace

extern "C" {

jclass JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findClass(JNIEnv* env, jobject loader, jstring name) {
  try {
    return DefineArchiveClass(env, loader, name);
  } catch (...) {
    return nullptr;
  }
}

jobject JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findResource(JNIEnv* env, jobject loader, jstring name) {
  try {
    return FirstResourceUrl(env, name);
  } catch (...) {
    return nullptr;
  }
}

jobject JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findResources(JNIEnv* env, jobject loader, jstring name) {
  try {
    return AllResourceUrls(env, name);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
