# SPDX-License-Identifier: MIT
# tarvik_minizip: minizip with zlib for the capture files' zips. On Linux the system's
# (Debian: libminizip-dev, zlib1g-dev), found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARVIK_MINIZIP REQUIRED IMPORTED_TARGET minizip zlib)
add_library(tarvik_minizip INTERFACE)
target_link_libraries(tarvik_minizip INTERFACE PkgConfig::TARVIK_MINIZIP)
