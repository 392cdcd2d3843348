# The compiler's own flags, in one place: another compiler means this file changes.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "Tarnwick's flags are written for GCC and Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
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
