# The Windows SDK bundle: everything a host developer on Windows needs, in one ZIP made by CPack.
#
#   cmake --preset win32 && cmake --build --preset win32 --target package
#
# gives build/win32/rtuaddr-<version>-win32.zip with, below the folder rtuaddr-<version>-win32/:
#   bin/rtuaddr.dll        the DLL (PE32, i386)
#   bin/rtuaddr.exe        the command-line tool, when it is built, with
#   bin/libmodbus-5.dll    libmodbus, built from Debian's source package, beside it
#   licenses/              libmodbus's licence (LGPL-2.1) and a note on the source it was built from
#   include/rtuaddr.h      the declarations, each export documented above its declaration
#   lib/rtuaddr.def        the module definition: the exported names
#   lib/librtuaddr.dll.a   the import library mingw-w64's linker wrote when it linked the DLL
#   lib/rtuaddr.lib        an import library for MSVC, made from rtuaddr.def by (llvm-)dlltool
#   README.txt             calling convention, exports, how to link
#   LICENSE.txt            rtuaddr's licence (MIT)
#   THIRD-PARTY.txt        every component of others in these files, with its licence text
#   docs\                  the command reference (cli.md) and docs/windows.md, with the tool
#   examples\              example tag lists and start values, with the tool
#
# The installer (target msi, cmake/RtuaddrMsi.cmake) installs the same tree.
#
# Included by RtuaddrInstall.cmake in a Windows configuration, after the DLL and its mingw import
# library have their install rules.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "The Windows bundle is for the 32-bit DLL: configure with the win32 preset")
endif()

# ---- Import library for MSVC ----------------------------------------------------------------
# Made from the module definition alone: each export gets the cdecl symbol _Name and its import
# pointer __imp__Name, bound to the undecorated name in rtuaddr.dll.
#
# llvm-dlltool (Debian package llvm) is preferred: it writes the short import members that
# Microsoft's lib.exe writes, which a link with /SAFESEH (the default of Visual Studio's Win32
# projects) accepts.  mingw-w64's dlltool takes the same arguments but writes classic import
# objects without the SafeSEH mark, which link.exe then refuses with LNK2026; that library
# still serves a link with /SAFESEH:NO, and the README says so.
get_filename_component(rtuaddr_compiler_dir "${CMAKE_C_COMPILER}" DIRECTORY)
find_program(RTUADDR_LLVM_DLLTOOL
    NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18 llvm-dlltool-17 llvm-dlltool-16 llvm-dlltool-15
          llvm-dlltool-14
    NO_CMAKE_FIND_ROOT_PATH)
find_program(RTUADDR_MINGW_DLLTOOL
    NAMES ${RTUADDR_MINGW_TRIPLET}-dlltool i686-w64-mingw32-dlltool
    HINTS "${rtuaddr_compiler_dir}"
    NO_CMAKE_FIND_ROOT_PATH)
if(RTUADDR_LLVM_DLLTOOL)
    set(rtuaddr_dlltool "${RTUADDR_LLVM_DLLTOOL}")
    set(rtuaddr_dlltool_extra "")
    set(RTUADDR_BUNDLE_MSVC_NOTE "rtuaddr.lib has the format of lib.exe's import libraries and links with or")
    set(RTUADDR_BUNDLE_MSVC_NOTE2 "without /SAFESEH.")
elseif(RTUADDR_MINGW_DLLTOOL)
    set(rtuaddr_dlltool "${RTUADDR_MINGW_DLLTOOL}")
    # A fixed temporary prefix keeps the archive's member names, and so the file, the same from
    # one build to the next.
    set(rtuaddr_dlltool_extra -t rtuaddr_lib)
    set(RTUADDR_BUNDLE_MSVC_NOTE "This rtuaddr.lib was made by mingw-w64's dlltool: link it with /SAFESEH:NO, or")
    set(RTUADDR_BUNDLE_MSVC_NOTE2 "make a lib.exe-style one: lib /def:lib\\rtuaddr.def /machine:x86 /out:rtuaddr.lib")
    message(STATUS "llvm-dlltool not found: rtuaddr.lib is made by ${RTUADDR_MINGW_DLLTOOL}, "
        "so MSVC hosts must link it with /SAFESEH:NO (apt-get install llvm for a lib.exe-style library)")
else()
    message(FATAL_ERROR "Neither llvm-dlltool nor i686-w64-mingw32-dlltool was found, so the Windows "
        "bundle cannot get its MSVC import library.\nInstall one: apt-get install llvm "
        "(or binutils-mingw-w64-i686)")
endif()

file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/bundle")
set(rtuaddr_msvc_import_lib "${PROJECT_BINARY_DIR}/bundle/rtuaddr.lib")
add_custom_command(OUTPUT "${rtuaddr_msvc_import_lib}"
    COMMAND "${rtuaddr_dlltool}" -m i386 -d "${RTUADDR_DEF_FILE}" -D rtuaddr.dll
            -l "${rtuaddr_msvc_import_lib}" ${rtuaddr_dlltool_extra}
    DEPENDS "${RTUADDR_DEF_FILE}"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}/bundle"
    COMMENT "Making the MSVC import library rtuaddr.lib from rtuaddr.def"
    VERBATIM)
add_custom_target(rtuaddr_msvc_import_lib ALL DEPENDS "${rtuaddr_msvc_import_lib}")

# ---- The tool, libmodbus's DLL and its licence -----------------------------------------------
# The tool itself is installed by RtuaddrInstall.cmake.  libmodbus is linked dynamically, so that
# its LGPL-2.1 terms stay simple: the DLL travels beside the tool, and anyone may put another
# build of the same libmodbus version in its place.
set(RTUADDR_BUNDLE_TOOL_CONTENTS "")
set(RTUADDR_BUNDLE_TOOL_README "")
if(TARGET rtuaddr_cli AND TARGET rtuaddr_libmodbus)
    string(JOIN "\n" RTUADDR_BUNDLE_TOOL_CONTENTS
        "  bin\\rtuaddr.exe        the command-line tool (below): PE32, Intel 80386, run-times linked in."
        "  bin\\libmodbus-5.dll    libmodbus, the Modbus library the tool talks to devices through."
        "  licenses\\              libmodbus's licence and the Debian source it was built from."
        "  docs\\cli.md            the command reference: every command and option."
        "  docs\\windows.md        the tool and the DLL on Windows: what ships, conventions, limits."
        "  examples\\              example tag lists (tags.csv, tags.txt, ...) and simulator values.")
    install(FILES "$<TARGET_FILE:rtuaddr_libmodbus>" DESTINATION "${CMAKE_INSTALL_BINDIR}")
    set(RTUADDR_LIBMODBUS_SOURCE_NAME "libmodbus_${RTUADDR_LIBMODBUS_DEBIAN_VERSION}.dsc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/RtuaddrBundleLibmodbus.txt.in"
        "${PROJECT_BINARY_DIR}/bundle/libmodbus-source.txt" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${RTUADDR_LIBMODBUS_SOURCE_DIR}/COPYING.LESSER"
        DESTINATION licenses RENAME libmodbus-COPYING.LESSER.txt)
    install(FILES "${PROJECT_BINARY_DIR}/bundle/libmodbus-source.txt" DESTINATION licenses)
    # The quick start names a device-link command only when the tool has one.
    set(RTUADDR_BUNDLE_READ_EXAMPLE "")
    if(EXISTS "${PROJECT_SOURCE_DIR}/tools/link")
        set(RTUADDR_BUNDLE_READ_EXAMPLE [=[

  Read a tag from the device, here holding register 40001 of station 1 over COM3 (COM10 and
  above work as written too, as does \\.\COM10):

      bin\rtuaddr.exe read W40001 --port COM3
]=])
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/cmake/RtuaddrBundleTool.txt.in" "${PROJECT_BINARY_DIR}/bundle/tool.txt" @ONLY)
    file(READ "${PROJECT_BINARY_DIR}/bundle/tool.txt" RTUADDR_BUNDLE_TOOL_README)
    # configure_file gives its template's lines Windows line ends, not the lines of a value.
    string(REPLACE "\n" "\r\n" RTUADDR_BUNDLE_TOOL_README "${RTUADDR_BUNDLE_TOOL_README}")
    string(REPLACE "\n" "\r\n" RTUADDR_BUNDLE_TOOL_CONTENTS "${RTUADDR_BUNDLE_TOOL_CONTENTS}")
endif()

# ---- Licences, documents and examples -----------------------------------------------------------
# Text files with Windows line ends; the example lists keep their bytes, as the tool reads either
# line end.
set(rtuaddr_bundle_texts "${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt" "${PROJECT_SOURCE_DIR}/THIRD-PARTY|THIRD-PARTY.txt")
if(TARGET rtuaddr_cli)
    list(APPEND rtuaddr_bundle_texts "${PROJECT_SOURCE_DIR}/docs/cli.md|docs/cli.md"
        "${PROJECT_SOURCE_DIR}/docs/windows.md|docs/windows.md")
endif()
set(rtuaddr_bundle_text_outputs "")
foreach(text IN LISTS rtuaddr_bundle_texts)
    string(REPLACE "|" ";" text "${text}")
    list(GET text 0 source)
    list(GET text 1 name)
    set(output "${PROJECT_BINARY_DIR}/bundle/texts/${name}")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${source}" "-DOUTPUT=${output}"
                -P "${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake"
        DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake"
        VERBATIM)
    list(APPEND rtuaddr_bundle_text_outputs "${output}")
    get_filename_component(folder "${name}" DIRECTORY)
    if(folder STREQUAL "")
        set(folder .)
    endif()
    install(FILES "${output}" DESTINATION "${folder}")
endforeach()
add_custom_target(rtuaddr_bundle_texts ALL DEPENDS ${rtuaddr_bundle_text_outputs})
if(TARGET rtuaddr_cli)
    file(GLOB rtuaddr_bundle_examples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*")
    install(FILES ${rtuaddr_bundle_examples} DESTINATION examples)
endif()

# ---- README for host developers and engineers ---------------------------------------------------
# The export list of the README is checked against rtuaddr.def by the bundle test.
configure_file("${PROJECT_SOURCE_DIR}/cmake/RtuaddrBundleReadme.txt.in" "${PROJECT_BINARY_DIR}/bundle/README.txt"
    @ONLY NEWLINE_STYLE CRLF)

install(FILES "${RTUADDR_DEF_FILE}" "${rtuaddr_msvc_import_lib}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_BINARY_DIR}/bundle/README.txt" DESTINATION .)

# ---- The ZIP --------------------------------------------------------------------------------
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME rtuaddr)
set(CPACK_PACKAGE_VENDOR rtuaddr)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "rtuaddr-${PROJECT_VERSION}-win32")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
# package_source, should anyone run it, takes the sources and not the build trees.
set(CPACK_SOURCE_GENERATOR ZIP)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "rtuaddr-${PROJECT_VERSION}-src")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")
include(CPack)

include(RtuaddrMsi)
