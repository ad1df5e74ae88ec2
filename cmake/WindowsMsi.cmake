# Builds the Windows installer from a Windows build folder: installs the build into a folder of
# its own (stripped, as the ZIP), then wixl makes OUTPUT of it with packaging/windows/vedarer-ovov.wxs.
#   cmake -DBUILD_DIR=... -DVERSION=1.4.0 -DPUBLISHER=... -DICON=....ico -DWIXL=... -DOUTPUT=....msi
#         -P WindowsMsi.cmake
# VERSION is the installer's; a test builds a second one with a higher version to upgrade to.
foreach(variable BUILD_DIR VERSION PUBLISHER ICON WIXL OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WindowsMsi.cmake needs -D${variable}=...")
  endif()
endforeach()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(stage ${OUTPUT}.files)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not install the build into ${stage}:\n${log}")
endif()
file(COPY_FILE ${ICON} ${stage}/vedarer-ovov.ico)
# wixl finds the files relative to the folder it runs in.
execute_process(COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D Publisher=${PUBLISHER}
                        -o ${OUTPUT} ${source_dir}/packaging/windows/vedarer-ovov.wxs
                WORKING_DIRECTORY ${stage} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
file(REMOVE_RECURSE ${stage})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl could not build ${OUTPUT}:\n${log}")
endif()
