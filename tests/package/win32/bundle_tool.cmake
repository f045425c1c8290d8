# Runs rtuaddr.exe from the unpacked bundle under Wine, copied with libmodbus-5.dll into a folder
# of its own as an engineer would unpack it, with nothing of the build tree on the search path:
# it starts, answers in Windows line ends, gives the exit statuses of the Linux tool (ui with a
# missing list too) and names the reason a link cannot be opened.
#
#   cmake -DBUNDLE_ROOT=... -DWORK_DIR=... -DWINE=... -DVERSION=... -P bundle_tool.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUNDLE_ROOT WORK_DIR WINE VERSION)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "bundle_tool.cmake: ${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/bin")
file(COPY "${BUNDLE_ROOT}/bin/rtuaddr.exe" "${BUNDLE_ROOT}/bin/libmodbus-5.dll" DESTINATION "${WORK_DIR}/bin")

include("${CMAKE_CURRENT_LIST_DIR}/../package_checks.cmake")
set(problems "")
# Runs rtuaddr.exe with the arguments after the first two: it must exit with status, and its
# output (stdout and stderr) must hold expected and end every line CRLF.  The output goes to
# files: the Wine server, started by the first program, would hold pipes open after it ended.
function(expect_run status expected)
    execute_process(COMMAND "${WINE}" "${WORK_DIR}/bin/rtuaddr.exe" ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
        OUTPUT_FILE "${WORK_DIR}/out.txt" ERROR_FILE "${WORK_DIR}/err.txt" RESULT_VARIABLE result TIMEOUT 120)
    file(READ "${WORK_DIR}/out.txt" out)
    file(READ "${WORK_DIR}/err.txt" err)
    windows_line_ends(crlf "${WORK_DIR}/out.txt" "${WORK_DIR}/err.txt")
    string(FIND "${out}${err}" "${expected}" at)
    string(JOIN " " args ${ARGN})
    if(NOT result EQUAL status OR at LESS 0)
        set(problems "${problems}  rtuaddr.exe ${args}: exit ${result}, expected ${status} and \"${expected}\":\n${out}${err}\n"
            PARENT_SCOPE)
    elseif(NOT crlf)
        set(problems "${problems}  rtuaddr.exe ${args}: not every line ends CRLF\n" PARENT_SCOPE)
    endif()
endfunction()

file(WRITE "${WORK_DIR}/tags.csv" "tag,address\r\nPump,W40001\r\nValve,W65536\r\n")
expect_run(0 "rtuaddr ${VERSION}" --version)
expect_run(1 "tags.csv:3: W65536: " lint tags.csv)
expect_run(3 "rtuaddr: missing.csv: cannot open: " lint missing.csv)
# ui reads its list as lint does: one that cannot be opened ends it before the page is served.
expect_run(3 "rtuaddr: missing.csv: cannot open: No such file or directory" ui missing.csv --no-browser)
# A link that cannot be opened is status 1 with the reason.  libmodbus for Windows sets no errno
# when a connection is refused (nothing listens on port 1) or a port is missing, so the reason
# must not be whatever an earlier call left in errno.
expect_run(1 "rtuaddr: cannot open 127.0.0.1:1: no connection (refused, or no answer before the timeout)"
    read W40001 --tcp 127.0.0.1:1 --timeout 500)
expect_run(1 "rtuaddr: cannot open COM200: " read W40001 --port COM200)

if(problems)
    message(FATAL_ERROR "the bundled rtuaddr.exe:\n${problems}")
endif()
message(STATUS "the bundled rtuaddr.exe runs from ${WORK_DIR}/bin")
