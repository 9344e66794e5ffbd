# SPDX-License-Identifier: MIT
# Compiler settings shared by every target of the project: the warnings, for its own
# sources only (C++20 comes with each library, see TarvikLibrary.cmake).
add_library(tarvik_settings INTERFACE)
add_library(tarvik::settings ALIAS tarvik_settings)
if(MSVC)
    target_compile_options(tarvik_settings INTERFACE /W4 /permissive- /utf-8)
    if(TARVIK_WARNINGS_AS_ERRORS)
        target_compile_options(tarvik_settings INTERFACE /WX)
    endif()
else()
    # The code is 16- and 32-bit timing arithmetic: every narrowing and every change of
    # sign is to be written out.
    target_compile_options(tarvik_settings INTERFACE
        -Wall -Wextra -Wpedantic
        -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
        -Wnon-virtual-dtor -Woverloaded-virtual
        -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wnull-dereference)
    # GCC's own: conditions and branches written twice, and logical operators that are
    # bitwise ones in disguise.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(tarvik_settings INTERFACE
            -Wduplicated-cond -Wduplicated-branches -Wlogical-op)
    endif()
    if(TARVIK_WARNINGS_AS_ERRORS)
        target_compile_options(tarvik_settings INTERFACE -Werror)
    endif()
endif()
