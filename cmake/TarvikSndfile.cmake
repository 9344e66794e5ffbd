# SPDX-License-Identifier: MIT
# tarvik_sndfile: libsndfile for the sound files.
# - Linux: the system's (Debian: libsndfile1-dev), through pkg-config, with every format it
#   reads (FLAC, Ogg and MP3 through their libraries).
# - Windows (MinGW-w64): Debian packages no libsndfile for it, so Debian's own libsndfile
#   source (tools/debian-source.sh fetches it) is built here once per build folder, at
#   configure time, as a static library with no external codecs: WAV, AIFF, AU, CAF, W64 and
#   the other formats libsndfile reads by itself, and no further DLL.
# Without either, or with TARVIK_SOUND_LIBRARIES off, no tarvik_sndfile target is made and
# the build reads no sound files.
if(NOT TARVIK_SOUND_LIBRARIES)
    return()
endif()
if(NOT WIN32)
    find_package(PkgConfig)
    if(PkgConfig_FOUND)
        pkg_check_modules(TARVIK_SNDFILE IMPORTED_TARGET sndfile)
    endif()
    if(TARGET PkgConfig::TARVIK_SNDFILE)
        add_library(tarvik_sndfile INTERFACE)
        target_link_libraries(tarvik_sndfile INTERFACE PkgConfig::TARVIK_SNDFILE)
    endif()
    return()
endif()

set(TARVIK_SNDFILE_SOURCE_DIR "${CMAKE_BINARY_DIR}/sndfile-source"
    CACHE PATH "A folder holding libsndfile/ with Debian's libsndfile source")
set(sndfile_source "${TARVIK_SNDFILE_SOURCE_DIR}/libsndfile")
set(sndfile_build "${CMAKE_BINARY_DIR}/sndfile-build")
set(sndfile_prefix "${CMAKE_BINARY_DIR}/sndfile")
set(sndfile_library "${sndfile_prefix}/lib/libsndfile.a")

if(NOT EXISTS "${sndfile_source}/CMakeLists.txt")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/debian-source.sh" libsndfile
                "${TARVIK_SNDFILE_SOURCE_DIR}" libsndfile
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS "${sndfile_source}/CMakeLists.txt")
        message(FATAL_ERROR "Debian's libsndfile source could not be fetched into "
                            "${sndfile_source} (tools/debian-source.sh); fetch it there by "
                            "hand or set TARVIK_SNDFILE_SOURCE_DIR.")
    endif()
endif()

# Built apart from this project (its own warnings, its own options), once: a later configure
# finds the library installed in the build folder.
if(NOT EXISTS "${sndfile_library}")
    message(STATUS "Building libsndfile for Windows from ${sndfile_source}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${sndfile_source}" -B "${sndfile_build}"
                -G "${CMAKE_GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
                -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=${sndfile_prefix}"
                -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF
                -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=OFF
                -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF
                -DINSTALL_PKGCONFIG_MODULE=OFF -DINSTALL_MANPAGES=OFF
        OUTPUT_FILE "${CMAKE_BINARY_DIR}/sndfile-configure.log"
        ERROR_FILE "${CMAKE_BINARY_DIR}/sndfile-configure.log"
        RESULT_VARIABLE configured)
    if(configured EQUAL 0)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" --build "${sndfile_build}" --target install -j 4
            OUTPUT_FILE "${CMAKE_BINARY_DIR}/sndfile-build.log"
            ERROR_FILE "${CMAKE_BINARY_DIR}/sndfile-build.log"
            RESULT_VARIABLE built)
    endif()
    if(NOT configured EQUAL 0 OR NOT built EQUAL 0 OR NOT EXISTS "${sndfile_library}")
        message(FATAL_ERROR "libsndfile did not build for Windows; see "
                            "${CMAKE_BINARY_DIR}/sndfile-configure.log and sndfile-build.log")
    endif()
endif()

add_library(tarvik_sndfile STATIC IMPORTED GLOBAL)
set_target_properties(tarvik_sndfile PROPERTIES
    IMPORTED_LOCATION "${sndfile_library}"
    INTERFACE_INCLUDE_DIRECTORIES "${sndfile_prefix}/include")
