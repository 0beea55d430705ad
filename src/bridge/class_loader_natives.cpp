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
  jclass cls = env->GetObjectClass(loader);
  jmethodID define =
      env->GetMethodID(cls, "defineClass", "(Ljava/lang/String;[BII)Ljava/lang/Class;");
  if (define == nullptr) return nullptr;  // the VM's NoSuchMethodError stays pending

  OpenArchiveStore();
  CText path;
  if (!JavaStringToText(env, name, &path)) return nullptr;
  path.ReplaceChar('.', '\\');
  path.Append(".class");
  jbyteArray bytes = ReadEntry(env, ProcessArchiveStore(), path);
  env->DeleteLocalRef(cls);
  // A class the archives do not hold is a null result without exception;
  // a failed allocation leaves its OutOfMemoryError pending.
  if (bytes == nullptr) return nullptr;

  const jsize length = env->GetArrayLength(bytes);
  // The name goes to defineClass exactly as received; whatever defineClass
  // throws stays pending for the Java caller.
  jobject result = env->CallObjectMethod(loader, define, name, bytes, 0, length);
  env->DeleteLocalRef(bytes);
  return static_cast<jclass>(result);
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
  jclass vectorClass = env->FindClass("java/util/Vector");
  if (vectorClass == nullptr) {
    ClearPendingException(env, true);
    return nullptr;
  }
  jmethodID init = env->GetMethodID(vectorClass, "<init>", "()V");
  jmethodID add = init != nullptr ? env->GetMethodID(vectorClass, "add", "(Ljava/lang/Object;)Z") : nullptr;
  jmethodID elements =
      add != nullptr ? env->GetMethodID(vectorClass, "elements", "()Ljava/util/Enumeration;") : nullptr;
  jobject vector = elements != nullptr ? env->NewObject(vectorClass, init) : nullptr;
  if (vector == nullptr) {
    ClearPendingException(env, true);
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
      jobject url = MakeResourceUrl(env, CText(found.GetEntry(i)));
      if (url == nullptr) continue;
      env->CallBooleanMethod(vector, add, url);
      ClearPendingException(env, true);
      env->DeleteLocalRef(url);
    }
  } else {
    ClearPendingException(env, true);
  }

  jobject result = env->CallObjectMethod(vector, elements);
  if (result == nullptr) ClearPendingException(env, true);
  env->DeleteLocalRef(vector);
  env->DeleteLocalRef(vectorClass);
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
