# Writes the Windows package's texts into OUT: README.txt, the README's section "On Windows", and
# ovov.txt, the manual page formatted as plain text. Windows line ends, for every editor there.
#   cmake -DSOURCE_DIR=... -DOUT=... -DGROFF=... -P WindowsDocs.cmake
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n## On Windows\n" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md has no section \"## On Windows\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
if(end GREATER 0)
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
string(STRIP "${section}" section)

execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${SOURCE_DIR}/docs/ovov.1
                OUTPUT_VARIABLE manual RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff could not format docs/ovov.1")
endif()

file(MAKE_DIRECTORY ${OUT})
foreach(pair "README.txt;section" "ovov.txt;manual")
  list(GET pair 0 file)
  list(GET pair 1 variable)
  string(REPLACE "\r\n" "\n" text "${${variable}}")
  string(REPLACE "\n" "\r\n" text "${text}\n")
  file(WRITE ${OUT}/${file} "${text}")
endforeach()
