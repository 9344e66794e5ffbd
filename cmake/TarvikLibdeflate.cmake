# SPDX-License-Identifier: MIT
# tarvik_libdeflate: libdeflate's whole-buffer inflating and CRC-32 for the sessions' entries.
# - Linux: the system's static library (Debian: libdeflate-dev), found through pkg-config,
#   so that the programs need no libdeflate of the system at run time.
# - Windows (MinGW-w64): Debian packages no libdeflate for it, so Debian's own libdeflate
#   source (tools/debian-source.sh fetches it) is compiled here, only the parts that inflate
#   and check, as a static library.
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARVIK_LIBDEFLATE REQUIRED libdeflate)
    find_library(TARVIK_LIBDEFLATE_ARCHIVE NAMES libdeflate.a
                 HINTS ${TARVIK_LIBDEFLATE_LIBRARY_DIRS} REQUIRED)
    add_library(tarvik_libdeflate STATIC IMPORTED GLOBAL)
    set_target_properties(tarvik_libdeflate PROPERTIES
        IMPORTED_LOCATION "${TARVIK_LIBDEFLATE_ARCHIVE}"
        INTERFACE_INCLUDE_DIRECTORIES "${TARVIK_LIBDEFLATE_INCLUDE_DIRS}")
    return()
endif()

enable_language(C)
set(TARVIK_LIBDEFLATE_SOURCE_DIR "${CMAKE_BINARY_DIR}/libdeflate-source"
    CACHE PATH "A folder holding libdeflate/ with Debian's libdeflate source")
set(libdeflate_dir "${TARVIK_LIBDEFLATE_SOURCE_DIR}/libdeflate")
if(NOT EXISTS "${libdeflate_dir}/lib/deflate_decompress.c")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/debian-source.sh" libdeflate
                "${TARVIK_LIBDEFLATE_SOURCE_DIR}" libdeflate
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS "${libdeflate_dir}/lib/deflate_decompress.c")
        message(FATAL_ERROR "Debian's libdeflate source could not be fetched into "
                            "${libdeflate_dir} (tools/debian-source.sh); fetch it there by "
                            "hand or set TARVIK_LIBDEFLATE_SOURCE_DIR.")
    endif()
endif()
add_library(tarvik_libdeflate STATIC
    "${libdeflate_dir}/lib/deflate_decompress.c" "${libdeflate_dir}/lib/crc32.c"
    "${libdeflate_dir}/lib/utils.c" "${libdeflate_dir}/lib/x86/cpu_features.c")
target_include_directories(tarvik_libdeflate SYSTEM PUBLIC "${libdeflate_dir}")
