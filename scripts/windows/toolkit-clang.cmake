# Compiling Qt's base for 64-bit Windows with clang, against the same
# mingw-w64 headers, C++ library (POSIX threads) and linker as the program's
# own GCC build, so that both use one runtime. Clang finds them in a folder
# laid out as a mingw-w64 installation of its own, whose path comes in the
# ORVANE_MINGW_ROOT environment variable (scripts/windows-toolkit.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
if(NOT DEFINED ENV{ORVANE_MINGW_ROOT})
  message(FATAL_ERROR "ORVANE_MINGW_ROOT names no mingw-w64 folder (see scripts/windows-toolkit.sh)")
endif()
set(CMAKE_SYSROOT $ENV{ORVANE_MINGW_ROOT})
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# GCC's POSIX-thread flavour links winpthread by itself; clang is asked to.
set(CMAKE_EXE_LINKER_FLAGS_INIT -pthread)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -pthread)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -pthread)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
