# Makes the Windows bundle with CPack (the build's "package" target), unpacks it and checks it:
# exactly the DLL, the header, the module definition, both import libraries and README.txt, and
# with the tool (TOOL=ON) rtuaddr.exe, libmodbus-5.dll and licenses/ with libmodbus's licence and
# a note naming its Debian source version; both import libraries define an import symbol for
# every name of rtuaddr.def, README.txt lists every one of them and, with the tool, its quick
# start.  LICENSE.txt and THIRD-PARTY.txt are the repository's (the notice names every component
# with its licence text); with the tool docs\ holds the command reference and docs/windows.md,
# examples\ the example lists.  The text files have Windows line ends.
#
#   cmake -DBUILD_DIR=... [-DCONFIG=...] -DBUNDLE_NAME=rtuaddr-<version>-win32 -DUNPACK_DIR=...
#         -DDEF_FILE=... -DNM=... -DSOURCE_DIR=... [-DTOOL=ON -DLIBMODBUS_DEBIAN_VERSION=...] -P bundle_check.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR BUNDLE_NAME UNPACK_DIR DEF_FILE NM SOURCE_DIR)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "bundle_check.cmake: ${var} is not set")
    endif()
endforeach()

set(config_args "")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()

set(zip "${BUILD_DIR}/${BUNDLE_NAME}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" ${config_args} --target package
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
    message(FATAL_ERROR "the package target did not make ${zip}")
endif()

file(REMOVE_RECURSE "${UNPACK_DIR}")
file(MAKE_DIRECTORY "${UNPACK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${UNPACK_DIR}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not unpack ${zip}")
endif()

# ---- Contents -------------------------------------------------------------------------------
set(expected
    "${BUNDLE_NAME}/LICENSE.txt"
    "${BUNDLE_NAME}/THIRD-PARTY.txt"
    "${BUNDLE_NAME}/README.txt"
    "${BUNDLE_NAME}/bin/rtuaddr.dll"
    "${BUNDLE_NAME}/include/rtuaddr.h"
    "${BUNDLE_NAME}/lib/librtuaddr.dll.a"
    "${BUNDLE_NAME}/lib/rtuaddr.def"
    "${BUNDLE_NAME}/lib/rtuaddr.lib")
if(TOOL)
    list(APPEND expected
        "${BUNDLE_NAME}/bin/rtuaddr.exe"
        "${BUNDLE_NAME}/bin/libmodbus-5.dll"
        "${BUNDLE_NAME}/licenses/libmodbus-COPYING.LESSER.txt"
        "${BUNDLE_NAME}/licenses/libmodbus-source.txt"
        "${BUNDLE_NAME}/docs/cli.md"
        "${BUNDLE_NAME}/docs/windows.md")
    file(GLOB examples RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*")
    foreach(example IN LISTS examples)
        list(APPEND expected "${BUNDLE_NAME}/examples/${example}")
    endforeach()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/../package_checks.cmake")
expect_file_tree("${UNPACK_DIR}" expected "${BUNDLE_NAME}.zip")
set(root "${UNPACK_DIR}/${BUNDLE_NAME}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DEF_FILE}" "${root}/lib/rtuaddr.def"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lib/rtuaddr.def is not the module definition the DLL was linked with")
endif()

# ---- Every export in both import libraries and in the README ---------------------------------
include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/RtuaddrDefNames.cmake")
rtuaddr_def_exports("${DEF_FILE}" exports)
list(LENGTH exports export_count)
if(export_count EQUAL 0)
    message(FATAL_ERROR "${DEF_FILE} names no exports")
endif()

set(problems "")
foreach(import_lib IN ITEMS rtuaddr.lib librtuaddr.dll.a)
    execute_process(COMMAND "${NM}" "${root}/lib/${import_lib}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status
        ERROR_QUIET)
    if(NOT status EQUAL 0)
        string(APPEND problems "  ${NM} cannot read lib/${import_lib}\n")
        continue()
    endif()
    foreach(name IN LISTS exports)
        # cdecl on i386: the C name _Name, its import pointer __imp__Name.
        if(NOT symbols MATCHES "\n[0-9a-f]+ I __imp__${name}\n" OR NOT symbols MATCHES "\n[0-9a-f]+ T _${name}\n")
            string(APPEND problems "  lib/${import_lib} lacks _${name} / __imp__${name}\n")
        endif()
    endforeach()
endforeach()

set(text_files README.txt LICENSE.txt THIRD-PARTY.txt)
if(TOOL)
    list(APPEND text_files licenses/libmodbus-source.txt docs/cli.md docs/windows.md)
endif()
# The licence and the notice are the repository's, with Windows line ends.
foreach(text IN ITEMS "LICENSE|LICENSE.txt" "THIRD-PARTY|THIRD-PARTY.txt" "docs/cli.md|docs/cli.md")
    string(REPLACE "|" ";" text "${text}")
    list(GET text 0 source)
    list(GET text 1 bundled)
    if(NOT EXISTS "${root}/${bundled}")
        continue()
    endif()
    file(READ "${SOURCE_DIR}/${source}" original)
    file(READ "${root}/${bundled}" copy)
    string(REPLACE "\r\n" "\n" copy "${copy}")
    if(NOT copy STREQUAL original)
        string(APPEND problems "  ${bundled} is not ${source} of the sources\n")
    endif()
endforeach()
check_licence_notices(problems "${root}/LICENSE.txt" "${root}/THIRD-PARTY.txt")
foreach(text_file IN LISTS text_files)
    windows_line_ends(crlf "${root}/${text_file}")
    if(NOT crlf)
        string(APPEND problems "  ${text_file} does not have Windows line ends throughout\n")
    endif()
endforeach()
file(READ "${root}/README.txt" readme)
if(NOT readme MATCHES "The ${export_count} exports")
    string(APPEND problems "  README.txt does not announce ${export_count} exports\n")
endif()
foreach(name IN LISTS exports)
    if(NOT readme MATCHES "[ ,]${name}[,\n]")
        string(APPEND problems "  README.txt does not list ${name}\n")
    endif()
endforeach()

if(TOOL)
    if(NOT readme MATCHES "bin\\\\rtuaddr\\.exe lint [^\n]+\\.csv\n")
        string(APPEND problems "  README.txt has no quick start that lints a CSV with bin\\rtuaddr.exe\n")
    endif()
    file(READ "${root}/licenses/libmodbus-source.txt" note)
    string(FIND "${note}" "source package libmodbus, version ${LIBMODBUS_DEBIAN_VERSION}" version_at)
    if(LIBMODBUS_DEBIAN_VERSION STREQUAL "" OR version_at LESS 0)
        string(APPEND problems "  licenses/libmodbus-source.txt does not name the Debian source version "
            "${LIBMODBUS_DEBIAN_VERSION}\n")
    endif()
    file(READ "${root}/licenses/libmodbus-COPYING.LESSER.txt" licence)
    if(NOT licence MATCHES "GNU LESSER GENERAL PUBLIC LICENSE[ \t\n]+Version 2\\.1")
        string(APPEND problems "  licenses/libmodbus-COPYING.LESSER.txt is not the LGPL-2.1 text\n")
    endif()
endif()

if(problems)
    message(FATAL_ERROR "${BUNDLE_NAME}.zip:\n${problems}")
endif()
message(STATUS "${BUNDLE_NAME}.zip: ${export_count} exports in both import libraries and README.txt")
