# Builds the consumer program the way a Makefile user would, with the flags pkg-config gives for
# the installed rtuaddr.pc, and runs it against the installed shared library:
#   cc consumer.c $(pkg-config --cflags --libs rtuaddr) -o consumer
#   LD_LIBRARY_PATH=<prefix>/lib ./consumer
#
#   cmake -DPKG_CONFIG=... -DCC=... -DPREFIX=... -DLIBDIR=... -DINCLUDEDIR=... -DVERSION=...
#         -DSOURCE=consumer.c -DWORK_DIR=... [-DEXTRA_FLAGS=...] -P pkgconfig_check.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS PKG_CONFIG CC PREFIX LIBDIR INCLUDEDIR VERSION SOURCE WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "pkgconfig_check.cmake: ${var} is not set")
    endif()
endforeach()

# Only the prefix's rtuaddr.pc may be found, not one installed on the machine.
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${LIBDIR}/pkgconfig")

function(pkg_config out)
    execute_process(COMMAND "${PKG_CONFIG}" ${ARGN} rtuaddr
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config ${ARGN} rtuaddr failed: ${errors}")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

pkg_config(version --modversion)
if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "rtuaddr.pc says version '${version}', the project ${VERSION}")
endif()
pkg_config(cflags --cflags)
pkg_config(libs --libs)
message(STATUS "pkg-config --cflags --libs rtuaddr: ${cflags} ${libs}")
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
if(NOT "-I${PREFIX}/${INCLUDEDIR}" IN_LIST cflags)
    message(FATAL_ERROR "pkg-config --cflags lacks -I${PREFIX}/${INCLUDEDIR}")
endif()
if(NOT "-L${PREFIX}/${LIBDIR}" IN_LIST libs OR NOT "-lrtuaddr" IN_LIST libs)
    message(FATAL_ERROR "pkg-config --libs lacks -L${PREFIX}/${LIBDIR} -lrtuaddr")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
set(program "${WORK_DIR}/rtuaddr_consumer")
execute_process(COMMAND "${CC}" ${extra_flags} "${SOURCE}" ${cflags} ${libs} -o "${program}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling the consumer with the pkg-config flags failed")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${PREFIX}/${LIBDIR}" "${program}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the consumer built with pkg-config failed (${status})")
endif()
