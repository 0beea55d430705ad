/* Machine-dependent JNI definitions for the Windows targets, used with the
 * JDK's jni.h. Native methods and the invocation interface use __stdcall
 * (the only convention on 64-bit Windows, where the keyword is ignored);
 * jint is 32 bits and jlong 64 bits on both. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
