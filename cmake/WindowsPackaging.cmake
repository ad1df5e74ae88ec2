# The Windows packages: cpack -G ZIP in the Windows build folder, and the installer with
# `cmake --build build-windows --target windows_msi`. Both programs, the README's Windows section
# and the manual page as plain text, both with Windows line ends.
set(OVOV_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/windows-docs)
find_program(OVOV_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${OVOV_WINDOWS_DOCS}/README.txt ${OVOV_WINDOWS_DOCS}/ovov.txt
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${OVOV_WINDOWS_DOCS} -DGROFF=${OVOV_GROFF}
          -P ${CMAKE_SOURCE_DIR}/cmake/WindowsDocs.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/ovov.1 ${CMAKE_SOURCE_DIR}/cmake/WindowsDocs.cmake
  VERBATIM)
add_custom_target(windows_docs ALL DEPENDS ${OVOV_WINDOWS_DOCS}/README.txt ${OVOV_WINDOWS_DOCS}/ovov.txt)
install(FILES ${OVOV_WINDOWS_DOCS}/README.txt ${OVOV_WINDOWS_DOCS}/ovov.txt DESTINATION .)

set(CPACK_PACKAGE_NAME "vedarer-ovov")
set(CPACK_PACKAGE_VENDOR "${OVOV_WINDOWS_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade tool for the camera-flash radio transmitter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "ZIP")
set(CPACK_SYSTEM_NAME "windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installer, beside the ZIP (cmake/WindowsInstaller.cmake).
set(OVOV_MSI ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}.msi)
ovov_msi_command(command ${PROJECT_VERSION} ${OVOV_MSI})
add_custom_target(windows_msi COMMAND ${command} COMMENT "Building ${OVOV_MSI}" VERBATIM)
add_dependencies(windows_msi ovov vedarer-ovov windows_docs ovov_windows_icon)
