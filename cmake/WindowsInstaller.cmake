# The Windows installer (packaging/windows/vedarer-ovov.wxs), built with wixl from Debian's
# msitools by cmake/WindowsMsi.cmake out of what the build installs.
find_program(OVOV_WIXL wixl REQUIRED)
# ovov_msi_command(<variable> <version> <output>): the command that builds the installer of this
# build folder with <version> as <output>. Needs the programs, their texts and the icon built.
function(ovov_msi_command variable version output)
  set(${variable}
      ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DVERSION=${version} -DPUBLISHER=${OVOV_WINDOWS_PUBLISHER}
      -DICON=${OVOV_WINDOWS_ICON} -DWIXL=${OVOV_WIXL} -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/WindowsMsi.cmake
      PARENT_SCOPE)
endfunction()
