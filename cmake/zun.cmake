# Helpers shared by the module CMakeLists files.

set(ZUN_SRC ${CMAKE_SOURCE_DIR}/src)

# zun_add_module(NAME SOURCES... [LIBS ...])
# A static library for one module under src/. Sources named *_win.cpp or
# *_posix.cpp are kept only for the matching platform, so a module lists
# both halves and the build picks one.
function(zun_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(kept)
  foreach(s ${ARG_SOURCES})
    if(s MATCHES "_win\\.cpp$" AND NOT ZUN_PLATFORM STREQUAL "win")
      continue()
    endif()
    if(s MATCHES "_posix\\.cpp$" AND NOT ZUN_PLATFORM STREQUAL "posix")
      continue()
    endif()
    list(APPEND kept ${s})
  endforeach()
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
  set(kept)
  foreach(s ${ARG_SOURCES})
    if(s MATCHES "_win_test\\.cpp$" AND NOT ZUN_PLATFORM STREQUAL "win")
      continue()
    endif()
    if(s MATCHES "_posix_test\\.cpp$" AND NOT ZUN_PLATFORM STREQUAL "posix")
      continue()
    endif()
    list(APPEND kept ${s})
  endforeach()
  add_executable(${name} ${kept})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  target_include_directories(${name} PRIVATE ${ZUN_SRC} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# jni.h comes from the installed JDK. The Windows targets use the project's
# own jni_md.h (calling convention, export attribute and primitive types of
# Windows) in place of the JDK's Linux one.
find_path(ZUN_JNI_INCLUDE jni.h
  PATHS /usr/lib/jvm/java-17-openjdk-amd64/include /usr/lib/jvm/default-java/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZUN_JNI_INCLUDE)
  message(FATAL_ERROR "jni.h not found: install openjdk-17-jdk-headless (scripts/install-deps)")
endif()
add_library(zun_jni INTERFACE)
if(ZUN_PLATFORM STREQUAL "win")
  target_include_directories(zun_jni INTERFACE ${ZUN_SRC}/vmhost/jni/win ${ZUN_JNI_INCLUDE})
else()
  target_include_directories(zun_jni INTERFACE ${ZUN_JNI_INCLUDE} ${ZUN_JNI_INCLUDE}/linux)
endif()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, in
# name order.
function(zun_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
