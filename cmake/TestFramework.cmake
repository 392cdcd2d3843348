# GoogleTest for every test program of the build. Linux: Debian's package. Windows, which has no
# mingw package of it: the sources that Debian's googletest package installs under
# /usr/src/googletest, built with the cross compiler and without the project's warnings; the test
# programs are listed when CTest runs them through Wine, so that the build itself needs no Wine.
if(WIN32)
  set(TARNWICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARNWICK_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    target_compile_options(${library} PRIVATE -w)
  endforeach()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  # In a fresh Wine prefix the first program that Wine starts waits for the prefix to be built,
  # longer than a test listing may take; so CTest makes Wine ready before it lists the tests.
  file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
       "set(CTEST_CUSTOM_PRE_TEST [[\"${PROJECT_SOURCE_DIR}/tests/wine-ready\" 60]])\n")
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Registers a folder's tests: each FOLDER/NAME_test.cpp (PORTABLE, every system) and each
# FOLDER/NAME_posix_test.cpp or NAME_win32_test.cpp (SYSTEM, this system's only) becomes the
# program PREFIXNAME_test, linked with LIBRARIES, built with SOURCES, DEFINITIONS and after DEPENDS,
# and discovered into CTest (LABELED: each program's rows carry its name as a label).
function(tarnwick_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "PORTABLE;SYSTEM;LABELED" "FOLDER;PREFIX"
                        "LIBRARIES;SOURCES;DEFINITIONS;DEPENDS")
  set(sources "")
  if(arg_PORTABLE)
    file(GLOB portable CONFIGURE_DEPENDS ${arg_FOLDER}/*_test.cpp)
    list(FILTER portable EXCLUDE REGEX "_(posix|win32)_test\\.cpp$")
    list(APPEND sources ${portable})
  endif()
  if(arg_SYSTEM)
    if(WIN32)
      file(GLOB own CONFIGURE_DEPENDS ${arg_FOLDER}/*_win32_test.cpp)
    else()
      file(GLOB own CONFIGURE_DEPENDS ${arg_FOLDER}/*_posix_test.cpp)
    endif()
    list(APPEND sources ${own})
  endif()
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    set(program ${arg_PREFIX}${name})
    add_executable(${program} ${source} ${arg_SOURCES})
    target_link_libraries(${program} PRIVATE ${arg_LIBRARIES})
    if(arg_DEFINITIONS)
      target_compile_definitions(${program} PRIVATE ${arg_DEFINITIONS})
    endif()
    if(arg_DEPENDS)
      add_dependencies(${program} ${arg_DEPENDS})
    endif()
    if(arg_LABELED)
      gtest_discover_tests(${program} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${program})
    else()
      gtest_discover_tests(${program} DISCOVERY_TIMEOUT 30)
    endif()
  endforeach()
endfunction()
