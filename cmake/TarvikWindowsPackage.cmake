# SPDX-License-Identifier: MIT
# The Windows packages: tarvik-VERSION-win64.zip with the programs, the read-me and the
# licence, in one folder of the same name; and beside it the installer
# tarvik-VERSION-win64-setup.exe (NSIS, from packaging/windows/NSIS.template.in) with the
# same files. Everything in them belongs to the component "tarvik", so that the libraries
# and tests never end up in them.
install(TARGETS tarvik tarvik-demo tarvik-scope RUNTIME DESTINATION . COMPONENT tarvik)
foreach(program IN ITEMS tarvik-check tarvik-decode tarvik-convert tarvik-learn tarvik-send)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT tarvik)
    endif()
endforeach()

# The read-me with the version in it and Windows line ends.
set(TARVIK_WINDOWS_README "${PROJECT_BINARY_DIR}/packaging/README.txt")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt" "${TARVIK_WINDOWS_README}"
               @ONLY NEWLINE_STYLE WIN32)
install(FILES "${TARVIK_WINDOWS_README}" DESTINATION . COMPONENT tarvik)
if(EXISTS "${PROJECT_SOURCE_DIR}/LICENSE")
    configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt"
                   COPYONLY)
    install(FILES "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt" DESTINATION . COMPONENT tarvik)
endif()

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME "tarvik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarvik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "tarvik-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tarvik;/")
# Shipped without debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR "")

# The installer: the template of its own (found on CPACK_MODULE_PATH), its icon and licence
# page, and the files at the top of the staging folder rather than in a folder of their own.
list(PREPEND CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging/windows")
set(CPACK_TARVIK_WINDOWS_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/tarvik.ico")
set(CPACK_TARVIK_WINDOWS_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/TarvikWindowsPackageGenerators.cmake")

include(CPack)
