# SPDX-License-Identifier: MIT
# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (g++-mingw-w64-x86-64).
# Programs are linked statically, so that they run on Windows and under Wine without extra
# DLLs; ctest runs them under Wine through tools/wine-run.sh, which lays out the Wine prefix
# that they may use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GoogleTest needs std::thread and std::mutex, which the win32 model
# of GCC 12 lacks.
set(TARVIK_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIK_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every Windows program that ctest starts goes through the launcher, which starts Wine only in
# a prefix laid out by the rules of tools/wine-prefix.sh (the build's own, or the one that
# tools/windows-tests.sh prepared).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh")
