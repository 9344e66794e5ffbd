# SPDX-License-Identifier: MIT
# tarvik_add_library(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]): the static library of one
# folder of src/, with its tarvik:: alias, src/ as the include directory ("rc5/decoder.h"),
# C++20 for whoever uses it, and the project's warnings for its own sources.
function(tarvik_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
    add_library(${name} STATIC ${arg_SOURCES})
    add_library(tarvik::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} tarvik::settings)
endfunction()
