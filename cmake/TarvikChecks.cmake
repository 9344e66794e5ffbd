# SPDX-License-Identifier: MIT
# The checks of the whole tree and of the package, as CTest tests of the native build:
# "ctest -L lint" runs the licence lines, the layout, embedding in another project and
# clang-tidy; "ctest -L package" builds and unpacks the Debian package once (a fixture) and
# checks one thing per test. The default test preset leaves both out, so that the inner loop
# stays fast; tools/test.sh runs them.
set(tarvik_tools "${PROJECT_SOURCE_DIR}/tools")

add_test(NAME lint.spdx COMMAND bash "${tarvik_tools}/check-spdx.sh")
add_test(NAME lint.layout COMMAND bash "${tarvik_tools}/check-layout.sh")
add_test(NAME lint.embedding COMMAND bash "${tarvik_tools}/check-embedding.sh")
set(tarvik_lint_tests lint.spdx lint.layout lint.embedding)
if(CMAKE_EXPORT_COMPILE_COMMANDS)
    add_test(NAME lint.clang-tidy COMMAND bash "${tarvik_tools}/clang-tidy.sh" "${PROJECT_BINARY_DIR}")
    list(APPEND tarvik_lint_tests lint.clang-tidy)
endif()
set_tests_properties(${tarvik_lint_tests} PROPERTIES LABELS lint TIMEOUT 900)

if(TARVIK_BUILD_UI AND TARVIK_PACKAGING)
    add_test(NAME package.build
             COMMAND bash "${tarvik_tools}/check-package.sh" "${PROJECT_BINARY_DIR}" build)
    set_tests_properties(package.build PROPERTIES FIXTURES_SETUP tarvik_package)
    set(tarvik_package_tests package.build)
    foreach(check IN ITEMS lintian control control-files contents copyright changelog manpages
                           appstream linkage desktop depends demo-offscreen demo-window check-runs
                           scope-export)
        add_test(NAME package.${check}
                 COMMAND bash "${tarvik_tools}/check-package.sh" "${PROJECT_BINARY_DIR}" ${check})
        set_tests_properties(package.${check} PROPERTIES FIXTURES_REQUIRED tarvik_package)
        list(APPEND tarvik_package_tests package.${check})
    endforeach()
    set_tests_properties(${tarvik_package_tests} PROPERTIES LABELS package TIMEOUT 600)
endif()
