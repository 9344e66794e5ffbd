# SPDX-License-Identifier: MIT
# Read by CPack for each generator of the Windows packages: the installer takes the files at
# the top of its staging folder, and its own name.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
