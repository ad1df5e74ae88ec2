# Cross-builds the Qt-free core, ovov.exe and their tests for 64-bit Windows with Debian's mingw-w64
# (the posix thread model, which std::thread and std::mutex need), and runs the tests under Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OVOV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OVOV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OVOV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OVOV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OVOV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs nothing but the system's own DLLs: the C++ run-time and the thread
# library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests run under Wine, in a prefix of the build folder's own, without its debug chatter.
find_program(OVOV_WINE NAMES wine wine64)
if(OVOV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      ${OVOV_WINE})
endif()
