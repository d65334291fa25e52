# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, which Qt 6 needs). Test programs run under Wine, in a Wine
# prefix of the build folder's own so that tests never touch ~/.wine; create
# it once with `wineboot --init` (scripts/windows-core does).
#
#   cmake -S . -B build-windows-core -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KARVELO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KARVELO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KARVELO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KARVELO_MINGW_PREFIX}-windres)

# Libraries and headers for Windows only; programs (the build machine's
# tools) from the build machine.
# A Qt built for Windows elsewhere (CMAKE_PREFIX_PATH) is searched as well.
set(CMAKE_FIND_ROOT_PATH /usr/${KARVELO_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests run the .exe files through this.
if(NOT DEFINED KARVELO_WINEPREFIX)
    set(KARVELO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${KARVELO_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
