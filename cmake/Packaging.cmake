# The Debian packages: cpack -G DEB in the build folder (packaging/README.md tells what each holds
# and why; scripts/check-package builds and checks them). One package per install component:
#   vedarer-ovov          Programs     both programs, udev rule, desktop entry, icon, metainfo, manuals
#   libovov-controls1     Library      the controls library, a public one: shlibs and ldconfig trigger
#   libovov-controls-dev  Development  its header and the link for the linker
set(CPACK_PACKAGE_NAME "vedarer-ovov")
set(CPACK_PACKAGE_VENDOR "Vedarer Ovov developers")
set(CPACK_PACKAGE_CONTACT "Vedarer Ovov developers <vedarer-ovov@users.noreply.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE "vedarer-ovov")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OVOV_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped binaries, their debug symbols dropped: CPack's -dbgsym packages (3.25) list their files
# in md5sums by their paths in the build tree and carry no copyright, which lintian rightly calls
# errors. A distribution builds its own packages, and its own -dbgsym packages with them.
set(CPACK_STRIP_FILES ON)
# Depends between the packages come from the components' own: the programs and the development
# files need the library of exactly their version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps finds the controls library in the build tree: the programs' package does not hold
# it, and the dependency on its package is the component's one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/src/controls")

set(CPACK_COMPONENT_PROGRAMS_DEPENDS Library)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME "vedarer-ovov")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fonts-liberation2")
# The udev rule applies to a transmitter already plugged in, without a reboot.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/postinst")
string(CONCAT CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "Firmware upgrade tool for the camera-flash radio transmitter\n"
    "Finds the transmitter held in its USB boot mode (0416:B190), loads the flash\n"
    "loader into its SRAM, checks the firmware identity and version, and erases,\n"
    "writes and verifies its SPI flash. A Qt dialog (vedarer-ovov) and a\n"
    "command-line tool (ovov), with a production line that upgrades several\n"
    "transmitters at once.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME "libovov-controls1")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/libovov-controls1/triggers")
# CPack calls ldconfig from a postinst and postrm it writes for every library in /usr/lib; the
# trigger above does that job, so they are taken out of the finished package again.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/DebLdconfigTrigger.cmake")
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "Controls of the Vedarer Ovov dialog (library)\n"
    "The Qt 6 widgets of the Vedarer Ovov firmware upgrade dialog: the owner-drawn\n"
    "colour button and the shaded progress bar.")

set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libovov-controls-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Controls of the Vedarer Ovov dialog (development files)\n"
    "The header of the shaded progress bar of the Vedarer Ovov firmware upgrade\n"
    "dialog, and the link to build programs against libovov-controls1.")
include(CPack)
