# zun_portable_program(TARGET)
# Makes a linux program start on any distribution with glibc 2.34 or newer:
# libstdc++ is linked in; the unwinder comes from the shared libgcc_s.so.1
# (present on every distribution), because the static one calls
# _dl_find_object (glibc 2.35); unused library code is dropped, so that
# libstdc++'s std::random_device and its arc4random (glibc 2.36) stay out.
# zlib is linked in statically for every program (ZLIB_USE_STATIC_LIBS).
function(zun_portable_program target)
  if(WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -shared-libgcc -Wl,--gc-sections)
endfunction()
