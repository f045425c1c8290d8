# Makes the installer (the build's msi target) and installs it under Wine in a prefix of the
# test's own, made fresh, as an engineer would with "msiexec /i rtuaddr-<version>-win32.msi /qn":
# the installed folder holds exactly the files of the unpacked ZIP, byte for byte; bin\ is on
# the PATH of a new program, so "rtuaddr.exe --version" and "rtuaddr.exe lint" of the bundled
# example list run by name from another folder; "msiexec /x" removes the files and the PATH entry;
# ADDLOCAL=Tool installs the tool without the SDK.
#
#   cmake -DBUILD_DIR=... [-DCONFIG=...] -DMSI=... -DBUNDLE_ROOT=... -DWORK_DIR=... -DWINE=...
#         -DWINESERVER=... -DVERSION=... -P msi_check.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS BUILD_DIR MSI BUNDLE_ROOT WORK_DIR WINE WINESERVER VERSION)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "msi_check.cmake: ${var} is not set")
    endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/../package_checks.cmake")

set(config_args "")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()
file(REMOVE "${MSI}")
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" ${config_args} --target msi)

# A prefix of its own: installing changes the machine's PATH and registry, which the tests that
# share the build's prefix must not see.
set(prefix "${WORK_DIR}/wineprefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/elsewhere")
set(ENV{WINEPREFIX} "${prefix}")
set(ENV{WINEARCH} "win32")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")
execute_process(COMMAND "${WINE}" wineboot.exe --init OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status TIMEOUT 120)
execute_process(COMMAND "${WINESERVER}" --wait TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT EXISTS "${prefix}/system.reg")
    message(FATAL_ERROR "wineboot could not make the Wine prefix ${prefix} (${status})")
endif()

# Runs a Windows command line under Wine in the folder cwd, its output in files (the Wine server
# would hold pipes open); sets out_var to the output (file(READ) drops the carriage returns).
function(wine_run out_var status_var cwd)
    execute_process(COMMAND "${WINE}" ${ARGN} WORKING_DIRECTORY "${cwd}"
        OUTPUT_FILE "${WORK_DIR}/out.txt" ERROR_FILE "${WORK_DIR}/err.txt" RESULT_VARIABLE status TIMEOUT 120)
    file(READ "${WORK_DIR}/out.txt" out)
    file(READ "${WORK_DIR}/err.txt" err)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${status_var} "${status}" PARENT_SCOPE)
endfunction()

string(REPLACE "/" "\\" msi_windows "Z:${MSI}")
set(problems "")
wine_run(out status "${WORK_DIR}/elsewhere" msiexec /i "${msi_windows}" /qn)
set(installed "${prefix}/drive_c/Program Files/rtuaddr")
if(NOT status EQUAL 0 OR NOT EXISTS "${installed}")
    message(FATAL_ERROR "msiexec /i ${msi_windows} /qn: exit ${status}, nothing in ${installed}:\n${out}")
endif()

# ---- Exactly the ZIP's files ----------------------------------------------------------------
file(GLOB_RECURSE bundled LIST_DIRECTORIES false RELATIVE "${BUNDLE_ROOT}" "${BUNDLE_ROOT}/*")
list(LENGTH bundled bundled_count)
expect_file_tree("${installed}" bundled "the installed folder (against the ZIP)")
foreach(file IN LISTS bundled)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${BUNDLE_ROOT}/${file}" "${installed}/${file}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(APPEND problems "  ${file} differs from the ZIP's\n")
    endif()
endforeach()

# ---- The tool by name, from PATH ------------------------------------------------------------
# From a folder with nothing of rtuaddr's in it, and from the installed one (not bin\), where
# the example list is named by a path with no blank.
wine_run(out status "${WORK_DIR}/elsewhere" cmd /c "rtuaddr.exe --version")
if(NOT status EQUAL 0 OR NOT out STREQUAL "rtuaddr ${VERSION}\n")
    string(APPEND problems "  rtuaddr.exe --version on PATH: exit ${status}:\n${out}\n")
endif()
wine_run(out status "${installed}" cmd /c "rtuaddr.exe lint examples\\tags.csv")
# The example list holds mistakes on purpose: status 1, the lines named, the summary.
if(NOT status EQUAL 1 OR NOT out MATCHES "^examples\\\\tags\\.csv:[0-9]+: " OR
   NOT out MATCHES "\n[0-9]+ addresses, [0-9]+ invalid, [0-9]+ warnings?\n$")
    string(APPEND problems "  rtuaddr.exe lint of the installed examples\\tags.csv: exit ${status}:\n${out}\n")
endif()

# ---- Removed again --------------------------------------------------------------------------
wine_run(out status "${WORK_DIR}/elsewhere" msiexec /x "${msi_windows}" /qn)
file(GLOB_RECURSE left LIST_DIRECTORIES false "${installed}/*")
if(NOT status EQUAL 0 OR left)
    string(APPEND problems "  msiexec /x: exit ${status}, left: ${left}\n${out}\n")
endif()
wine_run(out status "${WORK_DIR}/elsewhere" cmd /c "echo %PATH%")
if(out MATCHES "rtuaddr")
    string(APPEND problems "  PATH still names rtuaddr after msiexec /x: ${out}\n")
endif()

# ---- The tool alone: the SDK is a feature that can be left out --------------------------------
wine_run(out status "${WORK_DIR}/elsewhere" msiexec /i "${msi_windows}" ADDLOCAL=Tool /qn)
foreach(file IN ITEMS bin/rtuaddr.dll include/rtuaddr.h lib/rtuaddr.lib lib/librtuaddr.dll.a lib/rtuaddr.def)
    if(EXISTS "${installed}/${file}")
        string(APPEND problems "  ADDLOCAL=Tool installed ${file} of the SDK\n")
    endif()
endforeach()
# By its path: the removal before left PATH ending ";", so it now holds ";;", at which Wine's cmd
# stops looking (Windows' skips the empty entry).
wine_run(out status "${WORK_DIR}/elsewhere" "C:\\Program Files\\rtuaddr\\bin\\rtuaddr.exe" --version)
if(NOT status EQUAL 0 OR NOT out STREQUAL "rtuaddr ${VERSION}\n")
    string(APPEND problems "  rtuaddr.exe --version after ADDLOCAL=Tool: exit ${status}:\n${out}\n")
endif()
wine_run(out status "${WORK_DIR}/elsewhere" msiexec /x "${msi_windows}" /qn)

execute_process(COMMAND "${WINESERVER}" --wait TIMEOUT 60)
if(problems)
    message(FATAL_ERROR "${MSI}:\n${problems}")
endif()
# The prefix is some 600 MB: kept only when the check failed, to look into.
file(REMOVE_RECURSE "${prefix}")
message(STATUS "${MSI}: installed ${bundled_count} files under Wine, rtuaddr.exe ran from PATH, removed again")
