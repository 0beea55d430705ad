# Checks that a Windows program imports only system DLLs, so that it runs
# without any library beside it (the runtime, libstdc++ and zlib are linked
# in statically).
#
#   cmake -DOBJDUMP=<objdump> -DIMAGE=<program> -P check_imports.cmake

cmake_minimum_required(VERSION 3.20)
set(allowed advapi32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${dump}")
set(imports)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^DLL Name: " "" name "${row}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${IMAGE} imports ${name}, which is not a system DLL")
  endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST imports)
  message(FATAL_ERROR "${IMAGE}: no import table found")
endif()
message(STATUS "${IMAGE} imports only: ${imports}")
