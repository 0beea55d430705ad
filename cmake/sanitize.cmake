# ZUN_SANITIZE: the linux build in which every program and suite runs under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets of
# tests/fuzz are built. Needs clang. The runtime is linked into each
# program, so it comes first when the launcher loads the VM; the VM needs
# ASAN_OPTIONS=handle_segv=0 (scripts/test-hardening sets the options).
option(ZUN_SANITIZE "Build with ASan and UBSan, and the fuzz targets (clang)" OFF)
if(ZUN_SANITIZE)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUN_SANITIZE needs clang on linux: configure with CC=clang CXX=clang++")
  endif()
  # Coverage for the fuzzers in every library they link; UBSan stops at the
  # first report.
  add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link
                      -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
