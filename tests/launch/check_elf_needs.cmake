# Checks that a linux program starts on glibc 2.34: no symbol version of
# glibc newer than that, and no shared library beyond the system ones that
# every distribution has.
#
#   cmake -DREADELF=<readelf> -DIMAGE=<program> -P check_elf_needs.cmake

cmake_minimum_required(VERSION 3.20)
set(newest_glibc 2.34)
set(allowed libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 ld-linux-x86-64.so.2 libgcc_s.so.1)

execute_process(COMMAND ${READELF} --wide --dynamic --version-info ${IMAGE}
  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} on ${IMAGE} failed")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" rows "${dump}")
set(needed)
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${row}")
  list(APPEND needed ${name})
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${IMAGE} needs ${name}, which not every distribution has")
  endif()
endforeach()
if(NOT "libc.so.6" IN_LIST needed)
  message(FATAL_ERROR "${IMAGE}: no DT_NEEDED entry for libc.so.6 found")
endif()

# The version needs (.gnu.version_r), one "Name: GLIBC_x.y" per version.
string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" versions "${dump}")
if(NOT versions)
  message(FATAL_ERROR "${IMAGE}: no glibc version needs found")
endif()
set(newest 0)
foreach(row IN LISTS versions)
  string(REGEX REPLACE "^Name: GLIBC_" "" version "${row}")
  if(version VERSION_GREATER newest_glibc)
    message(FATAL_ERROR "${IMAGE} needs GLIBC_${version}, newer than ${newest_glibc}")
  endif()
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
message(STATUS "${IMAGE} needs ${needed}, glibc ${newest} at most")
