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
