#include "vmhost/run_main.h"

#include "base/text.h"
#include "vmhost/jvm_host.h"

namespace {

const char kLoaderClass[] = "com/tarnwick/zun/KorvaneClassLoader";

void DeleteLocal(JNIEnv* env, jobject ref) {
  if (ref != nullptr) env->DeleteLocalRef(ref);
}

}  // namespace

int RunMain(JNIEnv* env, const char* mainClass, int count, char** arguments, CMainOutcome* outcome) {
  if (mainClass == nullptr) mainClass = "";
  jclass cls = LoadClassThroughLoader(env, mainClass);
  if (cls == nullptr) cls = FindClassByName(env, mainClass);
  if (cls == nullptr) {
    ClearPendingException(env, true);
    return 7;
  }

  // Looking the method up also runs the class's static initialiser.
  jmethodID main = env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V");
  if (main == nullptr) {
    ClearPendingException(env, true);
    env->DeleteLocalRef(cls);
    return 8;
  }

  // Without an argument array main is not called: a null array would break
  // the contract of main(String[]).
  jobjectArray array = BuildArgumentArray(env, count, arguments);
  if (array == nullptr) {
    env->DeleteLocalRef(cls);
    return 8;
  }

  env->CallStaticVoidMethod(cls, main, array);
  const bool escaped = ClearPendingException(env, true);
  if (outcome != nullptr) outcome->exceptionEscaped = escaped;

  env->DeleteLocalRef(array);
  env->DeleteLocalRef(cls);
  return 0;
}

jclass LoadClassThroughLoader(JNIEnv* env, const char* name) {
  jclass loaderClass = env->FindClass(kLoaderClass);
  if (loaderClass != nullptr) {
    jmethodID loadClass =
        env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (loadClass != nullptr) {
      jclass classClass = env->GetObjectClass(loaderClass);
      jmethodID newInstance =
          classClass != nullptr ? env->GetMethodID(classClass, "newInstance", "()Ljava/lang/Object;")
                                : nullptr;
      if (newInstance == nullptr) {
        ClearPendingException(env, false);
        DeleteLocal(env, classClass);
        env->DeleteLocalRef(loaderClass);
        return nullptr;
      }
      jobject loader = env->CallObjectMethod(loaderClass, newInstance);
      if (loader != nullptr && !env->ExceptionCheck()) {
        InstallContextLoader(env, loader);
        jstring className = env->NewStringUTF(name);
        jclass cls = className != nullptr
                         ? static_cast<jclass>(env->CallObjectMethod(loader, loadClass, className))
                         : nullptr;
        if (cls != nullptr && !env->ExceptionCheck()) {
          env->DeleteLocalRef(className);
          env->DeleteLocalRef(loader);
          env->DeleteLocalRef(classClass);
          env->DeleteLocalRef(loaderClass);
          return cls;
        }
        DeleteLocal(env, cls);
        DeleteLocal(env, className);
      }
      DeleteLocal(env, loader);
      DeleteLocal(env, classClass);
    }
    env->DeleteLocalRef(loaderClass);
  }
  // A class-not-found from the loader is dropped without a trace.
  ClearPendingException(env, false);
  return nullptr;
}

jclass FindClassByName(JNIEnv* env, const char* name) {
  CText slashed(name);
  slashed.ReplaceChar('.', '/');
  jclass cls = env->FindClass(slashed.GetString());
  if (cls == nullptr) ClearPendingException(env, true);
  return cls;
}

void InstallContextLoader(JNIEnv* env, jobject loader) {
  jclass threadClass = env->FindClass("java/lang/Thread");
  if (threadClass == nullptr) {
    ClearPendingException(env, false);
    return;
  }
  jmethodID currentThread = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
  jmethodID setLoader = currentThread == nullptr
                            ? nullptr
                            : env->GetMethodID(threadClass, "setContextClassLoader",
                                               "(Ljava/lang/ClassLoader;)V");
  jobject thread = setLoader == nullptr ? nullptr : env->CallStaticObjectMethod(threadClass, currentThread);
  if (thread != nullptr && !env->ExceptionCheck()) env->CallVoidMethod(thread, setLoader, loader);
  ClearPendingException(env, true);
  DeleteLocal(env, thread);
  env->DeleteLocalRef(threadClass);
}

jobjectArray BuildArgumentArray(JNIEnv* env, int count, char** arguments) {
  if (count < 0) count = 0;
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray array = stringClass != nullptr ? env->NewObjectArray(count, stringClass, nullptr) : nullptr;
  for (int i = 0; array != nullptr && i < count; ++i) {
    CWideText wide;
    wide.AssignFromNarrow(arguments != nullptr ? arguments[i] : nullptr);
    jstring s = env->NewString(wide.GetString(), wide.GetLength());
    if (s == nullptr) {
      env->DeleteLocalRef(array);
      array = nullptr;
      break;
    }
    env->SetObjectArrayElement(array, i, s);
    env->DeleteLocalRef(s);
  }
  if (array == nullptr) ClearPendingException(env, true);
  DeleteLocal(env, stringClass);
  return array;
}
