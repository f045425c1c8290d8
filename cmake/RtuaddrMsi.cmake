# The Windows installer: rtuaddr-<version>-win32.msi, made on Linux with Debian's wixl (package
# wixl, from msitools) from the same install tree as the ZIP of RtuaddrBundle.cmake:
#
#   cmake --build --preset win32 --target msi
#
# It installs into "C:\Program Files\rtuaddr" (Program Files (x86) on 64-bit Windows), per
# machine, with two features:
#   Tool   rtuaddr.exe and libmodbus-5.dll in bin\, which is put on the system PATH, with
#          README.txt, LICENSE.txt, THIRD-PARTY.txt, licenses\, docs\ and examples\
#   SDK    rtuaddr.dll (bin\), include\rtuaddr.h and lib\ (rtuaddr.lib, librtuaddr.dll.a,
#          rtuaddr.def); installed by default, left out with ADDLOCAL=Tool
# A newer version replaces an older one (a major upgrade under one upgrade code).
#
# Included by RtuaddrBundle.cmake.  Without wixl, or without the tool, there is no msi target.
if(NOT TARGET rtuaddr_cli OR NOT TARGET rtuaddr_libmodbus)
    return()
endif()
find_program(RTUADDR_WIXL wixl NO_CMAKE_FIND_ROOT_PATH)
find_program(RTUADDR_MSIBUILD msibuild NO_CMAKE_FIND_ROOT_PATH)
if(NOT RTUADDR_WIXL OR NOT RTUADDR_MSIBUILD)
    message(STATUS "wixl or msibuild not found: no msi target (apt-get install wixl msitools)")
    return()
endif()

set(rtuaddr_msi_name "rtuaddr-${PROJECT_VERSION}-win32.msi")
# The one upgrade code of rtuaddr's installers, for every version to come: never change it.
set(rtuaddr_msi_upgrade_code "6C1E9B52-3F0D-4A8E-9D27-5B4F0A1C7E63")
add_custom_target(msi
    COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DCONFIG=$<CONFIG>"
            "-DSTAGE=${PROJECT_BINARY_DIR}/msi/stage" "-DWXS=${PROJECT_BINARY_DIR}/msi/rtuaddr.wxs"
            "-DMSI=${PROJECT_BINARY_DIR}/${rtuaddr_msi_name}" "-DWIXL=${RTUADDR_WIXL}" "-DMSIBUILD=${RTUADDR_MSIBUILD}"
            "-DVERSION=${PROJECT_VERSION}" "-DUPGRADE_CODE=${rtuaddr_msi_upgrade_code}"
            -P "${PROJECT_SOURCE_DIR}/cmake/make_msi.cmake"
    COMMENT "Making the installer ${rtuaddr_msi_name} with wixl"
    VERBATIM)
add_dependencies(msi rtuaddr rtuaddr_cli rtuaddr_libmodbus rtuaddr_msvc_import_lib rtuaddr_bundle_texts)
