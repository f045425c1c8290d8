# Builds a Windows console consumer against the unpacked bundle and runs it under Wine from a
# folder of its own, with rtuaddr.dll copied beside it as a host installation would have it.
#
#   MODE=gcc   compile and link consumer.c with the mingw-w64 compiler against one of the
#              bundle's import libraries (IMPORT_LIB=librtuaddr.dll.a or rtuaddr.lib)
#   MODE=msvc  compile consumer_msvc.c with clang for the MSVC target (MSVC's object format and
#              symbol decoration) and link it with lld-link, the link.exe work-alike, with
#              /SAFESEH against rtuaddr.lib and a kernel32.lib made by llvm-dlltool, with no C
#              run-time
#
#   cmake -DMODE=gcc|msvc -DBUNDLE_ROOT=... -DSOURCE=... -DWORK_DIR=... -DWINE=...
#         [-DCC=... -DIMPORT_LIB=...] [-DCLANG=... -DLLD_LINK=... -DLLVM_DLLTOOL=...] -P win32_consumer.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS MODE BUNDLE_ROOT SOURCE WORK_DIR WINE)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "win32_consumer.cmake: ${var} is not set")
    endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/../package_checks.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(program "${WORK_DIR}/rtuaddr_consumer.exe")
if(MODE STREQUAL "gcc")
    run("${CC}" -std=c99 -Wall -Wextra -pedantic -Werror "-I${BUNDLE_ROOT}/include" "${SOURCE}"
        "${BUNDLE_ROOT}/lib/${IMPORT_LIB}" -o "${program}")
elseif(MODE STREQUAL "msvc")
    # KERNEL32's import library in the format of the Windows SDK's kernel32.lib, for the three
    # calls the consumer makes (stdcall, so decorated in the library, plain in kernel32.dll).
    file(WRITE "${WORK_DIR}/kernel32.def" "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess@4\n    GetStdHandle@4\n    WriteFile@20\n")
    run("${LLVM_DLLTOOL}" -m i386 -k -d "${WORK_DIR}/kernel32.def" -l "${WORK_DIR}/kernel32.lib")
    set(object "${WORK_DIR}/consumer_msvc.obj")
    run("${CLANG}" --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O0 -Wall -Wextra -Werror
        "-I${BUNDLE_ROOT}/include" -c "${SOURCE}" -o "${object}")
    # /SAFESEH as Visual Studio's Win32 projects link: every object and import member must be fit.
    run("${LLD_LINK}" /nologo /machine:x86 /subsystem:console /entry:consumerStart /nodefaultlib /safeseh
        "/out:${program}" "${object}" "${BUNDLE_ROOT}/lib/rtuaddr.lib" "${WORK_DIR}/kernel32.lib")
else()
    message(FATAL_ERROR "win32_consumer.cmake: unknown MODE ${MODE}")
endif()

file(COPY "${BUNDLE_ROOT}/bin/rtuaddr.dll" DESTINATION "${WORK_DIR}")
execute_process(COMMAND "${WINE}" "${program}" WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message("${output}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the consumer failed under Wine (${status})")
endif()
