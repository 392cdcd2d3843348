# Cross-builds the Windows program, Tarnwick.exe, on Debian with mingw-w64 (the package
# g++-mingw-w64-x86-64-posix). The -posix compilers are named explicitly: installing the -win32
# variant silently switches the unsuffixed names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of this build, the test programs included, carries the MinGW runtime inside it,
# so that it runs with the system's DLLs alone: on Windows, and under Wine without MinGW's DLLs on
# its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest runs the .exe test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
