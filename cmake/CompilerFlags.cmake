# The compiler's own flags, in one place: another compiler means this file changes.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "Tarnwick's flags are written for GCC and Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()

# Every warning on; whether a warning fails the build is CMAKE_COMPILE_WARNING_AS_ERROR's to say:
# on in our presets and in CI (CMakePresets.json), off for anyone else, so that a newer compiler's
# new warning never stops a user's or a packager's build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
# GCC 12 at -O3 sees an overlapping copy inside the standard library wherever a literal is put
# before a temporary string ("d" + std::to_string(i)), which is no overlap (GCC bug 105651, mended
# in GCC 13). Only that compiler loses the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# A failure is located by the return address of the check that raised it; a check made as a tail
# call would return into the caller's caller and name the wrong place.
add_compile_options(-fno-optimize-sibling-calls)

if(TARNWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TARNWICK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Linked statically, a program starts without loading the C++ runtime: most of a short run's time
# went to the dynamic loader. Sanitizer builds need the shared runtimes.
function(tarnwick_link_statically target)
  if(TARNWICK_STATIC AND NOT TARNWICK_SANITIZE AND NOT TARNWICK_FUZZ)
    if(WIN32)
      target_link_options(${target} PRIVATE -static)
    else()
      target_link_options(${target} PRIVATE -static-pie)
    endif()
  endif()
endfunction()
