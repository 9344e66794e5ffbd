# SPDX-License-Identifier: MIT
# tarvik_pugixml: pugixml for the Girr remote files.
# - Linux: the system's (Debian: libpugixml-dev), its static library through its CMake
#   package.
# - Windows (MinGW-w64): Debian packages no pugixml for it, so Debian's own pugixml source
#   (tools/debian-source.sh fetches it) is compiled here as a static library, as the minizip
#   source is (cmake/TarvikMinizip.cmake).
if(NOT WIN32)
    find_package(pugixml REQUIRED CONFIG)
    add_library(tarvik_pugixml INTERFACE)
    if(TARGET pugixml::static)
        target_link_libraries(tarvik_pugixml INTERFACE pugixml::static)
    else()
        target_link_libraries(tarvik_pugixml INTERFACE pugixml::pugixml)
    endif()
    return()
endif()

set(TARVIK_PUGIXML_SOURCE_DIR "${CMAKE_BINARY_DIR}/pugixml-source"
    CACHE PATH "A folder holding pugixml/ with Debian's pugixml source")
set(pugixml_source "${TARVIK_PUGIXML_SOURCE_DIR}/pugixml")
if(NOT EXISTS "${pugixml_source}/src/pugixml.cpp")
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/debian-source.sh" pugixml
                "${TARVIK_PUGIXML_SOURCE_DIR}" pugixml
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS "${pugixml_source}/src/pugixml.cpp")
        message(FATAL_ERROR "Debian's pugixml source could not be fetched into "
                            "${pugixml_source} (tools/debian-source.sh); fetch it there by hand "
                            "or set TARVIK_PUGIXML_SOURCE_DIR.")
    endif()
endif()
add_library(tarvik_pugixml STATIC "${pugixml_source}/src/pugixml.cpp")
target_include_directories(tarvik_pugixml SYSTEM PUBLIC "${pugixml_source}/src")
target_compile_features(tarvik_pugixml PUBLIC cxx_std_11)
