# Builds what the install needs, installs the build tree into a fresh prefix and checks what
# arrived: exactly the header, the shared library with its SONAME links, the tool, the CMake
# package files, rtuaddr.pc and the licence files (the repository's LICENSE and THIRD-PARTY), and
# none of them pointing back into the build tree.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DBINDIR=... -DLIBDIR=... -DINCLUDEDIR=... -DDOCDIR=...
#         -DVERSION=... -DSOVERSION=... -DTOOL=ON|OFF -DHEADER=... -DOBJDUMP=... -P install_check.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS BUILD_DIR PREFIX BINDIR LIBDIR INCLUDEDIR DOCDIR VERSION SOVERSION HEADER OBJDUMP)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "install_check.cmake: ${var} is not set")
    endif()
endforeach()

set(config_args "")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")

set(targets rtuaddr)
if(TOOL)
    list(APPEND targets rtuaddr_cli)
endif()
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" ${config_args} --target ${targets})
file(REMOVE_RECURSE "${PREFIX}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config_args} --prefix "${PREFIX}")

# The installed tree, file by file.
if(CONFIG)
    string(TOLOWER "${CONFIG}" config_lower)
else()
    set(config_lower noconfig)
endif()
set(package_dir "${LIBDIR}/cmake/rtuaddr")
set(expected
    "${INCLUDEDIR}/rtuaddr.h"
    "${LIBDIR}/librtuaddr.so"
    "${LIBDIR}/librtuaddr.so.${SOVERSION}"
    "${LIBDIR}/librtuaddr.so.${VERSION}"
    "${LIBDIR}/pkgconfig/rtuaddr.pc"
    "${package_dir}/rtuaddrConfig.cmake"
    "${package_dir}/rtuaddrConfigVersion.cmake"
    "${package_dir}/rtuaddrTargets.cmake"
    "${package_dir}/rtuaddrTargets-${config_lower}.cmake"
    "${DOCDIR}/LICENSE"
    "${DOCDIR}/THIRD-PARTY")
if(TOOL)
    list(APPEND expected "${BINDIR}/rtuaddr")
endif()
expect_file_tree("${PREFIX}" expected "the installed tree")

run("${CMAKE_COMMAND}" -E compare_files "${HEADER}" "${PREFIX}/${INCLUDEDIR}/rtuaddr.h")
get_filename_component(source_dir "${HEADER}" DIRECTORY)
get_filename_component(source_dir "${source_dir}" DIRECTORY)
foreach(name IN ITEMS LICENSE THIRD-PARTY)
    run("${CMAKE_COMMAND}" -E compare_files "${source_dir}/${name}" "${PREFIX}/${DOCDIR}/${name}")
endforeach()
set(licence_problems "")
check_licence_notices(licence_problems "${PREFIX}/${DOCDIR}/LICENSE" "${PREFIX}/${DOCDIR}/THIRD-PARTY")
if(licence_problems)
    message(FATAL_ERROR "the installed licence files:\n${licence_problems}")
endif()

# librtuaddr.so -> librtuaddr.so.SOVERSION -> librtuaddr.so.VERSION, and the SONAME carries the
# ABI version, not the release version.
set(lib "${PREFIX}/${LIBDIR}")
foreach(link_and_target IN ITEMS "librtuaddr.so|librtuaddr.so.${SOVERSION}"
                                 "librtuaddr.so.${SOVERSION}|librtuaddr.so.${VERSION}")
    string(REPLACE "|" ";" link_and_target "${link_and_target}")
    list(GET link_and_target 0 link)
    list(GET link_and_target 1 target)
    if(NOT IS_SYMLINK "${lib}/${link}")
        message(FATAL_ERROR "${link} is not a symbolic link")
    endif()
    file(READ_SYMLINK "${lib}/${link}" points_to)
    if(NOT points_to STREQUAL target)
        message(FATAL_ERROR "${link} points to ${points_to}, not ${target}")
    endif()
endforeach()

function(dynamic_section file out)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
    endif()
    set(${out} "${headers}" PARENT_SCOPE)
endfunction()

dynamic_section("${lib}/librtuaddr.so.${VERSION}" headers)
if(NOT headers MATCHES "SONAME +librtuaddr\\.so\\.${SOVERSION}\n")
    message(FATAL_ERROR "librtuaddr.so.${VERSION} lacks the SONAME librtuaddr.so.${SOVERSION}")
endif()
set(installed_binaries "${lib}/librtuaddr.so.${VERSION}")
if(TOOL)
    list(APPEND installed_binaries "${PREFIX}/${BINDIR}/rtuaddr")
endif()
foreach(binary IN LISTS installed_binaries)
    dynamic_section("${binary}" headers)
    string(REGEX MATCHALL "R(UN)?PATH +[^\n]*" search_paths "${headers}")
    string(FIND "${search_paths}" "${BUILD_DIR}" build_path_at)
    if(NOT build_path_at EQUAL -1)
        message(FATAL_ERROR "${binary} still searches the build tree: ${search_paths}")
    endif()
endforeach()

# The installed tool runs from the prefix alone and reports the release version.
if(TOOL)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH "${PREFIX}/${BINDIR}/rtuaddr" --version
        OUTPUT_VARIABLE tool_output RESULT_VARIABLE status)
    string(REPLACE "." "\\." version_pattern "${VERSION}")
    string(REGEX MATCH "(^|[^0-9.])${version_pattern}([^0-9.]|$)" version_shown "${tool_output}")
    if(NOT status EQUAL 0 OR NOT version_shown)
        message(FATAL_ERROR "rtuaddr --version gave status ${status} and '${tool_output}', not version ${VERSION}")
    endif()
endif()

list(LENGTH expected count)
message(STATUS "${count} files installed into ${PREFIX} as expected")
