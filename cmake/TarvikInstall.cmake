# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
# Everything that belongs to the installed program goes into the component "tarvik": the
# programs, their desktop entries, the icon, the AppStream metadata, the manual pages, the
# copyright file and the changelog. The package is built from that component alone, so that
# libraries, headers, tests and whatever a dependency might install never end up in it.
include(GNUInstallDirs)

set(TARVIK_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
# Reverse-DNS application ID: the desktop entries and the icon are named after it.
set(TARVIK_APP_ID "io.github.tarvik.Tarvik")

install(TARGETS tarvik tarvik-demo tarvik-scope
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    COMPONENT tarvik)
foreach(program IN ITEMS tarvik-check tarvik-decode tarvik-convert tarvik-learn tarvik-send)
    if(TARGET ${program})
        install(TARGETS ${program}
            RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
            COMPONENT tarvik)
    endif()
endforeach()
install(FILES
    "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}.desktop"
    "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}Demo.desktop"
    "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}Scope.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
    COMPONENT tarvik)
install(FILES "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    COMPONENT tarvik)

# Data made at build time from the repository's own texts, so that each is written once:
# the AppStream metadata with its releases from CHANGELOG.md, and on Linux the Debian
# changelog, the copyright file from LICENSE and the gzipped manual pages.
set(TARVIK_CHANGELOG "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
set(TARVIK_CHANGELOG_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/TarvikChangelog.cmake")
set(TARVIK_PACKAGE_DATA_DIR "${PROJECT_BINARY_DIR}/package-data")
set(TARVIK_MAINTAINER "Tarvik developers <tarvik@example.org>")

# The screenshots' sizes go into the metainfo; a PNG holds them at bytes 16 to 23.
function(tarvik_png_size png prefix)
    file(READ "${png}" png_size OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${png_size}" 0 8 png_width)
    string(SUBSTRING "${png_size}" 8 8 png_height)
    math(EXPR width "0x${png_width}")
    math(EXPR height "0x${png_height}")
    set(${prefix}_WIDTH ${width} PARENT_SCOPE)
    set(${prefix}_HEIGHT ${height} PARENT_SCOPE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${png}")
endfunction()
set(TARVIK_SCREENSHOT "${PROJECT_SOURCE_DIR}/docs/tarvik-window.png")
tarvik_png_size("${TARVIK_SCREENSHOT}" TARVIK_SCREENSHOT)
# The scope's picture, as the test command draws it with tarvik-scope --export.
tarvik_png_size("${PROJECT_SOURCE_DIR}/docs/tarvik-scope.png" TARVIK_SCOPE_SCREENSHOT)
# The releases are filled in at build time, from CHANGELOG.md.
set(TARVIK_RELEASES "@TARVIK_RELEASES@")
configure_file("${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}.metainfo.xml.in"
    "${TARVIK_PACKAGE_DATA_DIR}/${TARVIK_APP_ID}.metainfo.xml.in" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARVIK_SCREENSHOT}")

set(metainfo "${TARVIK_PACKAGE_DATA_DIR}/${TARVIK_APP_ID}.metainfo.xml")
add_custom_command(OUTPUT "${metainfo}"
    COMMAND "${CMAKE_COMMAND}" -DFORMAT=appstream "-DCHANGELOG=${TARVIK_CHANGELOG}"
        "-DVERSION=${PROJECT_VERSION}" "-DTEMPLATE=${metainfo}.in" "-DOUTPUT=${metainfo}"
        -P "${TARVIK_CHANGELOG_SCRIPT}"
    DEPENDS "${TARVIK_CHANGELOG}" "${TARVIK_CHANGELOG_SCRIPT}" "${metainfo}.in"
    COMMENT "AppStream metadata with the releases of CHANGELOG.md"
    VERBATIM)
set(package_data "${metainfo}")
install(FILES "${metainfo}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
    COMPONENT tarvik)

if(UNIX AND NOT APPLE)
    find_program(TARVIK_GZIP gzip REQUIRED)
    set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}")

    # The Debian changelog. The package's version has no Debian revision (the repository is
    # the source), so Debian takes it as a native package, whose changelog is changelog.gz
    # in Debian's changelog format.
    set(changelog "${TARVIK_PACKAGE_DATA_DIR}/changelog")
    add_custom_command(OUTPUT "${changelog}.gz"
        COMMAND "${CMAKE_COMMAND}" -DFORMAT=debian "-DCHANGELOG=${TARVIK_CHANGELOG}"
            "-DVERSION=${PROJECT_VERSION}" "-DPACKAGE=${PROJECT_NAME}"
            "-DMAINTAINER=${TARVIK_MAINTAINER}" "-DOUTPUT=${changelog}"
            -P "${TARVIK_CHANGELOG_SCRIPT}"
        COMMAND "${TARVIK_GZIP}" -9nf "${changelog}"
        DEPENDS "${TARVIK_CHANGELOG}" "${TARVIK_CHANGELOG_SCRIPT}"
        COMMENT "Debian changelog from CHANGELOG.md"
        VERBATIM)
    list(APPEND package_data "${changelog}.gz")

    # The machine-readable copyright file: holder and licence text from LICENSE.
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
    if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
        message(FATAL_ERROR "LICENSE: expected 'MIT License', a 'Copyright (c) ...' line and the text")
    endif()
    set(copyright_holder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" licence_text)
    # A field's continuation lines start with a space, and an empty one is " .".
    string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
    string(REPLACE "\n" "\n " licence_text "${licence_text}")
    file(CONFIGURE OUTPUT "${TARVIK_PACKAGE_DATA_DIR}/copyright" CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Upstream-Contact: @TARVIK_MAINTAINER@

Files: *
Copyright: @copyright_holder@
License: MIT

License: MIT
 @licence_text@
]] @ONLY)
    install(FILES "${TARVIK_PACKAGE_DATA_DIR}/copyright" "${changelog}.gz"
        DESTINATION "${doc_dir}"
        COMPONENT tarvik)
    # The wiring drawings the manual pages point to.
    install(FILES "${PROJECT_SOURCE_DIR}/docs/serial-receiver.svg"
            "${PROJECT_SOURCE_DIR}/docs/line-in-receiver.svg"
            "${PROJECT_SOURCE_DIR}/docs/sound-card-transmitter.svg"
        DESTINATION "${doc_dir}"
        COMPONENT tarvik)

    # Every manual page in packaging/man, gzipped as Debian wants them.
    file(GLOB manual_pages CONFIGURE_DEPENDS "${TARVIK_PACKAGING_DIR}/man/*.1")
    foreach(page IN LISTS manual_pages)
        get_filename_component(name "${page}" NAME)
        set(gzipped "${TARVIK_PACKAGE_DATA_DIR}/man/${name}")
        add_custom_command(OUTPUT "${gzipped}.gz"
            COMMAND "${CMAKE_COMMAND}" -E copy "${page}" "${gzipped}"
            COMMAND "${TARVIK_GZIP}" -9nf "${gzipped}"
            DEPENDS "${page}"
            COMMENT "Manual page ${name}.gz"
            VERBATIM)
        list(APPEND package_data "${gzipped}.gz")
        install(FILES "${gzipped}.gz"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
            COMPONENT tarvik)
    endforeach()
endif()
add_custom_target(tarvik_package_data ALL DEPENDS ${package_data})

# Debian package: one package "tarvik" from the component above, installed under /usr.
# A build for another system may choose its own generator before including this file.
if(NOT DEFINED CPACK_GENERATOR)
    set(CPACK_GENERATOR "DEB")
endif()
set(CPACK_PACKAGE_NAME "tarvik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarvik developers")
set(CPACK_PACKAGE_CONTACT "${TARVIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tarvik;/")
# Programs are shipped without debug information, directories with the usual modes
# whatever the umask of the one who builds the package.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME "tarvik")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The long description is read here rather than through CPACK_PACKAGE_DESCRIPTION_FILE,
# which CPack would XML-escape (quotes become &quot;); CPack puts the summary above it and
# turns its empty lines into the " ." of a Debian description.
file(READ "${TARVIK_PACKAGING_DIR}/description.txt" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${TARVIK_PACKAGING_DIR}/description.txt")
# The runtime dependencies are the packages of the shared libraries the programs link
# to, as dpkg-shlibdeps finds them; Qt's platform plugins come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsndfile and libpulse are loaded when a sound file is opened and when the sound inputs
# are listed (src/audio/sndfile_api_loaded.cpp, sound_server_pulse.cpp), so dpkg-shlibdeps
# does not see them: the sound files need libsndfile; without libpulse the list of inputs
# leaves the sound server's out.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1 (>= 1.0.20)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0")

# Values reach the CPack configuration exactly as set here (the description has quotes).
set(CPACK_VERBATIM_VARIABLES ON)
# No source package: the repository is the source.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
