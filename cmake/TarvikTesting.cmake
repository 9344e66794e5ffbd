# SPDX-License-Identifier: MIT
# tarvik_add_gtest(NAME [RUN_SERIAL] SOURCES ... LIBRARIES ...): a GoogleTest executable and its
# tests. RUN_SERIAL keeps every other test from running beside them: for tests that close a
# pseudo-terminal and then open its old name, which another test's new pseudo-terminal may
# have taken meanwhile.
if(CMAKE_CROSSCOMPILING AND WIN32)
    # No GoogleTest package for the target: build it from the sources that Debian's
    # googletest package installs, with the same compiler as the tests.
    set(TARVIK_GOOGLETEST_SOURCE_DIR "/usr/src/googletest"
        CACHE PATH "GoogleTest sources, built for the target platform")
    if(NOT EXISTS "${TARVIK_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest sources in ${TARVIK_GOOGLETEST_SOURCE_DIR}; "
                            "install Debian's googletest package or set TARVIK_GOOGLETEST_SOURCE_DIR.")
    endif()
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    add_subdirectory("${TARVIK_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
                     EXCLUDE_FROM_ALL SYSTEM)
    # Newer GoogleTest sources name their targets as the package does; older ones do not.
    foreach(target IN ITEMS gtest gtest_main)
        if(NOT TARGET GTest::${target})
            add_library(GTest::${target} ALIAS ${target})
        endif()
    endforeach()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(tarvik_add_gtest name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest GTest::gtest_main
                                          tarvik::settings)
    if(CMAKE_CROSSCOMPILING)
        # One test per executable: every start of an emulated program is expensive.
        add_test(NAME ${name} COMMAND ${name})
    else()
        set(serial)
        if(arg_RUN_SERIAL)
            set(serial PROPERTIES RUN_SERIAL TRUE)
        endif()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${serial})
    endif()
endfunction()
