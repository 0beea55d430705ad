# Checks that the export table of a Windows program image lists exactly the
# seven natives of the runtime classes under the names the VM of its bitness
# searches.
#
#   cmake -DOBJDUMP=<objdump> -DIMAGE=<program> -DPLATFORM=win32|win64 -P check_exports.cmake

set(natives
  "KorvaneClassLoader_findClass|12" "KorvaneClassLoader_findResource|12"
  "KorvaneClassLoader_findResources|12" "Handler_loadResourceData|12"
  "SplashScreen_nativeGetSplashScreen|8" "SplashScreen_nativeAutoClose|12"
  "SplashScreen_nativeClose|8")
set(expected)
foreach(item IN LISTS natives)
  string(REGEX MATCH "^([^|]+)\\|([0-9]+)$" matched "${item}")
  list(APPEND expected "Java_com_tarnwick_zun_${CMAKE_MATCH_1}")
  if(PLATFORM STREQUAL "win32")
    list(APPEND expected "_Java_com_tarnwick_zun_${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT expected)

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed")
endif()
# The names follow "[Ordinal/Name Pointer] Table" up to the next empty line,
# one "[   n] name" per line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
set(found)
if(at GREATER_EQUAL 0)
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX REPLACE "\n[ \t]*\n.*" "" table "${table}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
    string(STRIP "${name}" name)
    list(APPEND found "${name}")
  endforeach()
endif()
list(SORT found)

if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_text "${found}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "exports of ${IMAGE}:\n  ${found_text}\nexpected:\n  ${expected_text}")
endif()
list(LENGTH found count)
message(STATUS "${IMAGE}: exactly the ${count} expected exports")
