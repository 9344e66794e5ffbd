# tarvik_add_gtest(NAME SOURCES ... LIBRARIES ...): a GoogleTest executable and its tests.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tarvik_add_gtest name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest GTest::gtest_main
                                          tarvik_settings)
    if(CMAKE_CROSSCOMPILING)
        # One test per executable: every start of an emulated program is expensive.
        add_test(NAME ${name} COMMAND ${name})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
