// The class-loading bridge: the native methods through which the launcher's
// Java runtime classes (KorvaneClassLoader, Handler, SplashScreen in
// com/tarnwick/zun) read classes and resources out of the executable's
// archive and the archives nested in it, and reach the splash window.
//
// The seven natives are extern "C" with the JNI calling convention. On
// Windows they are the executable's only exports (exports_win32.def,
// exports_win64.def), and the VM binds them when the runtime classes load
// the executable as a library. Elsewhere BindNatives registers them.
//
// No native lets a C++ exception reach the VM. A class or resource that the
// archives do not hold gives null (an empty enumeration for findResources)
// with no Java exception pending.
#pragma once

#include <jni.h>

#include <cstdint>

#include "base/text.h"

// Right after the VM has been created: defines the launcher's own copies of
// the runtime classes when the class path does not hold them (a payload
// made by hand), then, where the VM cannot bind the natives by export name
// (not on Windows), registers them. No exception is left pending.
void BindNatives(JNIEnv* env);

// A new java.net.URL (local reference) for "zun:" + `path`, carrying the
// one process-wide Handler instance; null when the handler or the URL
// cannot be made (the Java exception is then printed and cleared).
jobject MakeResourceUrl(JNIEnv* env, const CText& path);

// Decodes `source` into `destination` (at least as long as the source with
// its terminator): "+" becomes a space, "%%" one "%", "%" and two hex digits
// the byte they denote; anything else, a lone "%" included, is copied.
// Writes the terminator and returns the decoded length.
int32_t PercentDecode(char* destination, const char* source);

extern "C" {

// com/tarnwick/zun/KorvaneClassLoader
jclass JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findClass(JNIEnv* env, jobject loader, jstring name);
jobject JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findResource(JNIEnv* env, jobject loader, jstring name);
jobject JNICALL Java_com_tarnwick_zun_KorvaneClassLoader_findResources(JNIEnv* env, jobject loader, jstring name);

// com/tarnwick/zun/Handler
jbyteArray JNICALL Java_com_tarnwick_zun_Handler_loadResourceData(JNIEnv* env, jobject handler, jstring resource);

// com/tarnwick/zun/SplashScreen
jobject JNICALL Java_com_tarnwick_zun_SplashScreen_nativeGetSplashScreen(JNIEnv* env, jclass cls);
void JNICALL Java_com_tarnwick_zun_SplashScreen_nativeAutoClose(JNIEnv* env, jobject splash, jint milliseconds);
void JNICALL Java_com_tarnwick_zun_SplashScreen_nativeClose(JNIEnv* env, jobject splash);

}  // extern "C"
