# make package: a Debian package of what cmake/Install.cmake installs, under
# /usr, with the copyright file and changelog it installs. Its dependencies
# are the shared libraries the programs link (dpkg-shlibdeps), Info-ZIP zip
# and unzip that the archivers run, and the Qt platform plugins without
# which no window opens. The programs are built with Debian's hardening
# (cmake/Hardening.cmake).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANTREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration safe for a Windows 95 PC")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTREL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is its first line; CPack indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vantrel keeps up to five numbered configurations of a Windows 95 PC: the
DOS start files, the Windows ini files, the registry hives, the browser
bookmarks and favorites and up to 21 files of your choice, packed into zip
archives. A restore puts them back and restarts the machine.

It runs against a hosted machine, a folder that holds the drives and the
registry of one Windows 95 PC, much like a Wine prefix. The vantrel command
creates one per user on first use and installs the programs into it;
vantrel-machine creates and works on such machines.")

include(CPack)
