# Install rules and the Debian package.
#
# Everything that belongs to the installed program goes into the component "tarvik": the
# programs (the window tarvik, tarvik-demo, and the command-line tarvik-check), the desktop
# entries of the two window programs and the icon. The package is built from that
# component alone, so that libraries, headers, tests and whatever a dependency might
# install never end up in it.
include(GNUInstallDirs)

set(TARVIK_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
# Reverse-DNS application ID: the desktop entries and the icon are named after it.
set(TARVIK_APP_ID "io.github.tarvik.Tarvik")

install(TARGETS tarvik tarvik-demo
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    COMPONENT tarvik)
if(TARGET tarvik-check)
    install(TARGETS tarvik-check
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        COMPONENT tarvik)
endif()
install(FILES
    "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}.desktop"
    "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}Demo.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
    COMPONENT tarvik)
install(FILES "${TARVIK_PACKAGING_DIR}/${TARVIK_APP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    COMPONENT tarvik)

# Debian package: one package "tarvik" from the component above, installed under /usr.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarvik")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarvik developers")
set(CPACK_PACKAGE_CONTACT "Tarvik developers <tarvik@example.org>")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvik developers <tarvik@example.org>")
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

# Values reach the CPack configuration exactly as set here (the description has quotes).
set(CPACK_VERBATIM_VARIABLES ON)
# No source package: the repository is the source.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
