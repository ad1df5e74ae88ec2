# The header-only libraries of the command line (Debian's libcli11-dev and nlohmann-json3-dev) for
# the Windows build. Their own package files would put all of /usr/include, the Linux C library's
# headers among them, before mingw-w64's; here only their two folders are linked into a folder of
# the build, and small package files point find_package() there.
set(ovov_header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${ovov_header_only}/include)
foreach(folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup-deps")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${ovov_header_only}/include/${folder} SYMBOLIC)
endforeach()

function(ovov_header_only_package name target version)
  file(WRITE ${ovov_header_only}/${name}/${name}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ovov_header_only}/include)\n"
       "endif()\n")
  file(WRITE ${ovov_header_only}/${name}/${name}ConfigVersion.cmake
       "set(PACKAGE_VERSION ${version})\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "endif()\n")
  set(${name}_DIR ${ovov_header_only}/${name} CACHE PATH "" FORCE)
endfunction()

# The versions Debian 12 packages.
ovov_header_only_package(CLI11 CLI11::CLI11 2.1.2)
ovov_header_only_package(nlohmann_json nlohmann_json::nlohmann_json 3.11.2)
