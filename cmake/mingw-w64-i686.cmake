# Cross-compiles for 32-bit Windows (PE32, Intel 80386) with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-i686).  The posix thread model of the compilers is preferred: its C++
# run-time has std::thread and std::mutex, which the web page's HTTP server needs.  Their threads
# come from winpthread, which the DLL and rtuaddr.exe link in (-static), so neither imports it:
# both still import nothing of the compiler's own (cmake/CheckPeTables.cmake checks).
#
# Programs built here run under Wine (packages wine and wine32:i386) through
# CMAKE_CROSSCOMPILING_EMULATOR; tests/host requires it, building only the DLL does not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(RTUADDR_MINGW_TRIPLET i686-w64-mingw32)

find_program(RTUADDR_MINGW_CC NAMES ${RTUADDR_MINGW_TRIPLET}-gcc-posix)
find_program(RTUADDR_MINGW_CXX NAMES ${RTUADDR_MINGW_TRIPLET}-g++-posix)
find_program(RTUADDR_MINGW_WINDRES NAMES ${RTUADDR_MINGW_TRIPLET}-windres)
if(NOT RTUADDR_MINGW_CC OR NOT RTUADDR_MINGW_CXX)
    message(FATAL_ERROR
        "The 32-bit Windows cross compiler ${RTUADDR_MINGW_TRIPLET}-gcc-posix/-g++-posix was not found.\n"
        "Install it with: apt-get install g++-mingw-w64-i686")
endif()

set(CMAKE_C_COMPILER "${RTUADDR_MINGW_CC}")
set(CMAKE_CXX_COMPILER "${RTUADDR_MINGW_CXX}")
if(RTUADDR_MINGW_WINDRES)
    set(CMAKE_RC_COMPILER "${RTUADDR_MINGW_WINDRES}")
endif()

# Headers and libraries come only from the cross sysroot; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${RTUADDR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RTUADDR_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(RTUADDR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${RTUADDR_WINE}")
endif()
