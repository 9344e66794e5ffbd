# SPDX-License-Identifier: MIT
# tarvik_minizip: minizip with zlib for the capture files' zips.
# - Linux: the system's (Debian: libminizip-dev, zlib1g-dev), through pkg-config.
# - Windows (MinGW-w64): Debian packages no minizip for it, so Debian's own minizip source
#   (tools/minizip-source.sh fetches it) is compiled here as a static library, on zlib from
#   libz-mingw-w64-dev, linked statically so that the programs need no zlib DLL.
if(NOT WIN32)
    # The rig's programs are linked statically (the "rig" preset): the archives, not the
    # shared objects.
    if(TARVIK_BUILD_RIG)
        set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARVIK_MINIZIP REQUIRED IMPORTED_TARGET minizip zlib)
    add_library(tarvik_minizip INTERFACE)
    target_link_libraries(tarvik_minizip INTERFACE PkgConfig::TARVIK_MINIZIP)
    return()
endif()

enable_language(C)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(TARVIK_MINIZIP_SOURCE_DIR "${CMAKE_BINARY_DIR}/minizip-source"
    CACHE PATH "A folder holding minizip/ with Debian's minizip source")
if(NOT EXISTS "${TARVIK_MINIZIP_SOURCE_DIR}/minizip/unzip.c")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/minizip-source.sh" "${TARVIK_MINIZIP_SOURCE_DIR}"
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
        message(FATAL_ERROR "Debian's minizip source could not be fetched into "
                            "${TARVIK_MINIZIP_SOURCE_DIR} (tools/minizip-source.sh); fetch it "
                            "there by hand or set TARVIK_MINIZIP_SOURCE_DIR.")
    endif()
endif()
set(minizip_dir "${TARVIK_MINIZIP_SOURCE_DIR}/minizip")
add_library(tarvik_minizip STATIC
    "${minizip_dir}/ioapi.c" "${minizip_dir}/iowin32.c" "${minizip_dir}/unzip.c"
    "${minizip_dir}/zip.c")
# "minizip/unzip.h" as on Linux, and the sources' own "ioapi.h".
target_include_directories(tarvik_minizip SYSTEM PUBLIC "${TARVIK_MINIZIP_SOURCE_DIR}"
                                                 PRIVATE "${minizip_dir}")
target_link_libraries(tarvik_minizip PUBLIC ZLIB::ZLIB)
# zip.c keeps the CRC table in a type older than zlib's (used only for encryption, which
# the capture files do not use).
target_compile_options(tarvik_minizip PRIVATE -Wno-incompatible-pointer-types)
