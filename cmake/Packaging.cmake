# The Debian package: cpack -G DEB in the build folder. Everything the install rules put under the
# prefix goes into it: both programs, the controls library and its header, the udev rule, the
# desktop entry and icon, the man page.
set(CPACK_PACKAGE_NAME "vedarer-ovov")
set(CPACK_PACKAGE_VENDOR "Vedarer Ovov developers")
set(CPACK_PACKAGE_CONTACT "Vedarer Ovov developers <vedarer-ovov@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade tool for the camera-flash radio transmitter")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the transmitter held in its USB boot mode (0416:B190), loads the flash loader into its SRAM,\n"
    "checks the firmware identity and version, and erases, writes and verifies its SPI flash.\n"
    "A Qt dialog (vedarer-ovov) and a command-line tool (ovov).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# The udev rule takes effect at once, without a reboot.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

install(FILES ${CMAKE_SOURCE_DIR}/docs/ovov.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
