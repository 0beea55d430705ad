#include "vmhost/run_main.h"

#include "base/text.h"
#include "vmhost/jvm_host.h"
#include "vmhost/local_ref.h"

namespace {

const char kLoaderClass[] = "com/tarnwick/zun/KorvaneClassLoader";

// The class through a new instance of the archive's class loader; null,
// with any exception left pending, at the first step that fails.
jclass LoadThroughNewLoader(JNIEnv* env, const char* name) {
  CLocalRef loaderClass(env, env->FindClass(kLoaderClass));
  if (!loaderClass) return nullptr;
  jmethodID loadClass =
      env->GetMethodID(loaderClass.Get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (loadClass == nullptr) return nullptr;
  CLocalRef classClass(env, env->GetObjectClass(loaderClass.Get()));
  jmethodID newInstance =
      classClass ? env->GetMethodID(classClass.Get(), "newInstance", "()Ljava/lang/Object;") : nullptr;
  if (newInstance == nullptr) return nullptr;
  CLocalRef loader(env, env->CallObjectMethod(loaderClass.Get(), newInstance));
  if (!loader || env->ExceptionCheck()) return nullptr;

  InstallContextLoader(env, loader.Get());
  CLocalRef className(env, env->NewStringUTF(name));
  if (!className) return nullptr;
  CLocalRef cls(env, static_cast<jclass>(env->CallObjectMethod(loader.Get(), loadClass, className.Get())));
  if (!cls || env->ExceptionCheck()) return nullptr;
  return cls.Release();
}

}  // namespace

EStartupCode RunMain(JNIEnv* env, const char* mainClass, int count, const std::u16string* arguments,
                     CMainOutcome* outcome) {
  if (mainClass == nullptr) mainClass = "";
  CLocalRef cls(env, LoadClassThroughLoader(env, mainClass));
  if (!cls) cls = CLocalRef(env, FindClassByName(env, mainClass));
  if (!cls) {
    PrintPendingException(env);
    return ERR_MAIN_CLASS_NOT_FOUND;
  }

  // Looking the method up also runs the class's static initialiser.
  jmethodID main = env->GetStaticMethodID(cls.Get(), "main", "([Ljava/lang/String;)V");
  if (main == nullptr) {
    PrintPendingException(env);
    return ERR_MAIN_METHOD_MISSING;
  }

  // Without an argument array main is not called: a null array would break
  // the contract of main(String[]).
  CLocalRef array(env, BuildArgumentArray(env, count, arguments));
  if (!array) return ERR_MAIN_METHOD_MISSING;

  env->CallStaticVoidMethod(cls.Get(), main, array.Get());
  const bool escaped = PrintPendingException(env);
  if (outcome != nullptr) outcome->exceptionEscaped = escaped;
  return STARTUP_OK;
}

jclass LoadClassThroughLoader(JNIEnv* env, const char* name) {
  jclass cls = LoadThroughNewLoader(env, name);
  // A class-not-found from the loader is dropped without a trace.
  DropPendingException(env);
  return cls;
}

jclass FindClassByName(JNIEnv* env, const char* name) {
  CText slashed(name);
  slashed.ReplaceChar('.', '/');
  jclass cls = env->FindClass(slashed.GetString());
  if (cls == nullptr) PrintPendingException(env);
  return cls;
}

void InstallContextLoader(JNIEnv* env, jobject loader) {
  CLocalRef threadClass(env, env->FindClass("java/lang/Thread"));
  if (!threadClass) {
    DropPendingException(env);
    return;
  }
  jmethodID currentThread =
      env->GetStaticMethodID(threadClass.Get(), "currentThread", "()Ljava/lang/Thread;");
  jmethodID setLoader =
      currentThread == nullptr
          ? nullptr
          : env->GetMethodID(threadClass.Get(), "setContextClassLoader", "(Ljava/lang/ClassLoader;)V");
  CLocalRef thread(env, setLoader == nullptr ? nullptr
                                             : env->CallStaticObjectMethod(threadClass.Get(), currentThread));
  if (thread && !env->ExceptionCheck()) env->CallVoidMethod(thread.Get(), setLoader, loader);
  PrintPendingException(env);
}

jobjectArray BuildArgumentArray(JNIEnv* env, int count, const std::u16string* arguments) {
  if (count < 0) count = 0;
  CLocalRef stringClass(env, env->FindClass("java/lang/String"));
  CLocalRef array(env, stringClass ? env->NewObjectArray(count, stringClass.Get(), nullptr) : nullptr);
  for (int i = 0; array && i < count; ++i) {
    const std::u16string empty;
    const std::u16string& text = arguments != nullptr ? arguments[i] : empty;
    CLocalRef element(env, env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size())));
    if (!element) {
      array.Reset();
      break;
    }
    env->SetObjectArrayElement(array.Get(), i, element.Get());
  }
  if (!array) PrintPendingException(env);
  return array.Release();
}
