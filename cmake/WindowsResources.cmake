# What Windows shows of a program: its version resource (Explorer's properties, the consent prompt,
# Task Manager), its manifest (the rights it asks for, the common controls, DPI awareness) and
# its icon. The names and the publisher are the installer's too (cmake/WindowsPackaging.cmake).
enable_language(RC)
set(OVOV_WINDOWS_PRODUCT "Vedarer Ovov")
set(OVOV_WINDOWS_PUBLISHER "Vedarer Ovov developers")
# Windows versions have four numbers.
set(OVOV_WINDOWS_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(OVOV_WINDOWS_VERSION_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

# The icon of the dialog, Explorer's and the installer's: the hicolor PNGs in one .ico, the largest
# kept as PNG (as Windows stores 256-pixel icons).
set(OVOV_WINDOWS_ICON ${CMAKE_BINARY_DIR}/vedarer-ovov.ico)
find_program(OVOV_ICOTOOL icotool REQUIRED)
set(ovov_icon_sources "")
foreach(size 16 24 32 48 64 128)
  list(APPEND ovov_icon_sources ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}/vedarer-ovov.png)
endforeach()
set(ovov_icon_large ${CMAKE_SOURCE_DIR}/packaging/icons/256x256/vedarer-ovov.png)
add_custom_command(
  OUTPUT ${OVOV_WINDOWS_ICON}
  COMMAND ${OVOV_ICOTOOL} -c -o ${OVOV_WINDOWS_ICON} ${ovov_icon_sources} --raw=${ovov_icon_large}
  DEPENDS ${ovov_icon_sources} ${ovov_icon_large}
  VERBATIM)
add_custom_target(ovov_windows_icon DEPENDS ${OVOV_WINDOWS_ICON})

# ovov_windows_resources(<target> DESCRIPTION <text> MANIFEST <manifest.in> EXECUTION_LEVEL <level> [ICON])
# Gives an executable its version resource and its manifest, written from <manifest.in> with the
# execution level it asks for (asInvoker, requireAdministrator) and the project's version; ICON
# adds the dialog's icon.
function(ovov_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ICON" "DESCRIPTION;MANIFEST;EXECUTION_LEVEL" "")
  set(OVOV_FILE_NAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  set(OVOV_INTERNAL_NAME "${target}")
  set(OVOV_FILE_DESCRIPTION "${arg_DESCRIPTION}")
  set(OVOV_EXECUTION_LEVEL "${arg_EXECUTION_LEVEL}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  configure_file(${arg_MANIFEST} ${dir}/${target}.manifest @ONLY)
  set(OVOV_MANIFEST ${dir}/${target}.manifest)
  set(OVOV_ICON_LINE "")
  set(depends ${OVOV_MANIFEST})
  if(arg_ICON)
    set(OVOV_ICON_LINE "1 ICON \"${OVOV_WINDOWS_ICON}\"")
    list(APPEND depends ${OVOV_WINDOWS_ICON})
    add_dependencies(${target} ovov_windows_icon)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/WindowsResources.rc.in ${dir}/resources.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/resources.rc)
  set_source_files_properties(${dir}/resources.rc PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
