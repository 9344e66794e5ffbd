# Compiler settings shared by every target of the project.
add_library(tarvik_settings INTERFACE)
target_compile_features(tarvik_settings INTERFACE cxx_std_20)
target_compile_options(tarvik_settings INTERFACE -Wall -Wextra -Wpedantic)
if(TARVIK_WARNINGS_AS_ERRORS)
    target_compile_options(tarvik_settings INTERFACE -Werror)
endif()
