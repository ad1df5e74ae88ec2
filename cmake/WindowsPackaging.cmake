# The Windows package: cpack -G ZIP in the Windows build folder. ovov.exe, the README's Windows
# section and the manual page as plain text, both with Windows line ends.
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
set(CPACK_PACKAGE_VENDOR "Vedarer Ovov developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade tool for the camera-flash radio transmitter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "ZIP")
set(CPACK_SYSTEM_NAME "windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
