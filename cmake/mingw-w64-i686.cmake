# Cross-compiles for 32-bit Windows (PE32, Intel 80386) with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-i686).  The win32 thread model of the compilers is preferred: it needs
# no winpthread, so the DLL imports nothing but Windows system DLLs.
#
# Programs built here run under Wine (packages wine and wine32:i386) through
# CMAKE_CROSSCOMPILING_EMULATOR; tests/host requires it, building only the DLL does not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(RTUADDR_MINGW_TRIPLET i686-w64-mingw32)

find_program(RTUADDR_MINGW_CC NAMES ${RTUADDR_MINGW_TRIPLET}-gcc-win32 ${RTUADDR_MINGW_TRIPLET}-gcc)
find_program(RTUADDR_MINGW_CXX NAMES ${RTUADDR_MINGW_TRIPLET}-g++-win32 ${RTUADDR_MINGW_TRIPLET}-g++)
find_program(RTUADDR_MINGW_WINDRES NAMES ${RTUADDR_MINGW_TRIPLET}-windres)
if(NOT RTUADDR_MINGW_CC OR NOT RTUADDR_MINGW_CXX)
    message(FATAL_ERROR
        "The 32-bit Windows cross compiler ${RTUADDR_MINGW_TRIPLET}-gcc/-g++ was not found.\n"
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
