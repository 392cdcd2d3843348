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
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
