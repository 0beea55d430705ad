# Helpers shared by the module CMakeLists files.

set(ZUN_SRC ${CMAKE_SOURCE_DIR}/src)

# zun_platform_sources(OUT ENDING SOURCES...)
# The sources that belong to the platform being built: a name ending in
# _win<ENDING> or _posix<ENDING> is kept only for its own platform.
function(zun_platform_sources out ending)
  set(kept)
  foreach(s ${ARGN})
    if(s MATCHES "_(win|posix)${ending}$" AND NOT CMAKE_MATCH_1 STREQUAL ZUN_PLATFORM)
      continue()
    endif()
    list(APPEND kept ${s})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# zun_add_module(NAME SOURCES... [LIBS ...])
# A static library for one module under src/. Sources named *_win.cpp or
# *_posix.cpp are kept only for the matching platform, so a module lists
# both halves and the build picks one.
function(zun_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zun_platform_sources(kept "\\.cpp" ${ARG_SOURCES})
  add_library(${name} STATIC ${kept})
  target_include_directories(${name} PUBLIC ${ZUN_SRC})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# GoogleTest from Debian's sources (/usr/src/googletest), built for the
# current target so that the same suites run natively and under Wine.
function(zun_use_googletest)
  if(TARGET gtest_main)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# zun_add_test(NAME SOURCES... [LIBS ...] [ENV VAR=VALUE...])
# One GoogleTest executable registered with CTest. On the Windows targets
# CTest runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine). Platform-only
# test files follow the same *_win/*_posix naming as module sources.
function(zun_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  zun_use_googletest()
  zun_platform_sources(kept "_test\\.cpp" ${ARG_SOURCES})
  add_executable(${name} ${kept})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  target_include_directories(${name} PRIVATE ${ZUN_SRC} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# The JDK, named once: jni.h for every target, and on linux javac, jar, java
# and javap for the runtime classes, the test programs and the end-to-end
# tests. Debian's OpenJDK 17 unless configured otherwise.
set(ZUN_JDK_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH
  "JDK that compiles the runtime classes and runs the linux tests")
# A second, newer JDK that the linux tests also run against when it is there.
set(ZUN_JDK25_HOME /usr/lib/jvm/temurin-25-jdk-amd64 CACHE PATH
  "Second JDK for the linux tests; tests that need it skip when it is missing")
if(NOT EXISTS ${ZUN_JDK_HOME}/include/jni.h OR NOT EXISTS ${ZUN_JDK_HOME}/bin/javac)
  message(FATAL_ERROR "no JDK at ZUN_JDK_HOME=${ZUN_JDK_HOME}: install openjdk-17-jdk-headless (scripts/install-deps) or set ZUN_JDK_HOME")
endif()
foreach(tool javac jar java javap)
  string(TOUPPER ${tool} name)
  set(ZUN_${name} ${ZUN_JDK_HOME}/bin/${tool})
endforeach()
if(EXISTS ${ZUN_JDK25_HOME}/bin/java)
  set(zun_jdk25_found ${ZUN_JDK25_HOME})
else()
  set(zun_jdk25_found "")
endif()

# zun_use_jdk(TARGET)
# Hands the JDK to a test or benchmark program: ZUN_JDK_HOME, ZUN_JAVAC,
# ZUN_JAR, ZUN_JAVA, ZUN_JAVAP, and ZUN_JDK25_HOME ("" when not installed).
function(zun_use_jdk target)
  target_compile_definitions(${target} PRIVATE
    ZUN_JDK_HOME="${ZUN_JDK_HOME}" ZUN_JAVAC="${ZUN_JAVAC}" ZUN_JAR="${ZUN_JAR}"
    ZUN_JAVA="${ZUN_JAVA}" ZUN_JAVAP="${ZUN_JAVAP}" ZUN_JDK25_HOME="${zun_jdk25_found}")
endfunction()

# The Windows targets use the project's own jni_md.h (calling convention,
# export attribute and primitive types of Windows) in place of the JDK's
# Linux one.
add_library(zun_jni INTERFACE)
if(ZUN_PLATFORM STREQUAL "win")
  target_include_directories(zun_jni INTERFACE ${ZUN_SRC}/vmhost/jni/win ${ZUN_JDK_HOME}/include)
else()
  target_include_directories(zun_jni INTERFACE ${ZUN_JDK_HOME}/include ${ZUN_JDK_HOME}/include/linux)
endif()
