# Debian package: cpack -G DEB in the build directory writes
# orvane_<version>_<arch>.deb with dependencies read from the binary.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by dpkg-shlibdeps beside these: Qt loads the SQLite driver (which
# reads Firefox's bookmarks) as a plugin, which no library lookup sees; the
# titles draw emoji (a colour emoji font), and the link checks and favicons
# go over HTTPS (the certificate authorities).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-noto-color-emoji, ca-certificates")
# The extended description; the summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane keeps your web links as icon tiles inside folders, laid out like the
icons of a computer desktop. Tiles are arranged freely on a grid by dragging
them; each shows its site's icon, and links that no longer answer are marked.
One search box finds links in all folders, and the library, a plain JSON
file, can be backed up and merged back in.")

# Installing (and so cpack) takes what is built and builds nothing: the
# tests and benchmarks are no part of the package. Build the program first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
