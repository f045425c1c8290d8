# Install rules and package files.
#
# What a consumer gets, and nothing else of the build tree:
#   include/rtuaddr.h                   the public header, the one documentation of every export
#   shared library (Linux, ELF)         lib/librtuaddr.so.<version>, .so.<soversion> (the SONAME), .so
#   DLL (32-bit Windows)                bin/rtuaddr.dll, lib/librtuaddr.dll.a; with RtuaddrBundle.cmake
#                                       also lib/rtuaddr.lib, lib/rtuaddr.def and README.txt
#   bin/rtuaddr                         the command-line tool, when it is built
#   lib/cmake/rtuaddr/                  rtuaddrConfig.cmake, rtuaddrConfigVersion.cmake and the exported
#                                       target rtuaddr::rtuaddr (Linux)
#   lib/pkgconfig/rtuaddr.pc            for pkg-config (Linux)
#   share/doc/rtuaddr/LICENSE           rtuaddr's licence (MIT), and THIRD-PARTY: the components of
#                                       others linked or carried, with their licences (Linux; the
#                                       Windows bundle has them as LICENSE.txt, THIRD-PARTY.txt)
#
# The static core rtuaddr_core is not installed: it is internal C++ with no public header, and its
# symbols are not part of any interface a consumer may rely on.  The C exports of the shared
# library are the whole interface.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Projects that add this tree with add_subdirectory() use the same name as find_package() users.
add_library(rtuaddr::rtuaddr ALIAS rtuaddr)

# The installed target finds the header below the install prefix, wherever that ends up.
target_include_directories(rtuaddr INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(FILES "${PROJECT_SOURCE_DIR}/include/rtuaddr.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

# The tool links the static core, so it needs no search path for the shared library.
if(TARGET rtuaddr_cli)
    install(TARGETS rtuaddr_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

if(WIN32)
    # The DLL goes to bin, its import library (mingw's librtuaddr.dll.a) to lib.  The Windows
    # bundle adds the module definition, an import library for MSVC and a README.
    install(TARGETS rtuaddr
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
    include(RtuaddrBundle)
    return()
endif()

# rtuaddr's licence and the notice of the components of others that the library and the tool
# link or carry (libmodbus, cpp-httplib, uPlot, the GCC run-time).
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/THIRD-PARTY" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(RTUADDR_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/rtuaddr")

install(TARGETS rtuaddr EXPORT rtuaddrTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(EXPORT rtuaddrTargets
    NAMESPACE rtuaddr::
    FILE rtuaddrTargets.cmake
    DESTINATION "${RTUADDR_CMAKE_PACKAGE_DIR}")

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/rtuaddrConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/rtuaddrConfig.cmake"
    INSTALL_DESTINATION "${RTUADDR_CMAKE_PACKAGE_DIR}")
# A 1.x consumer accepts any later 1.x: the exports and their meaning only grow within a major
# release.  The check also refuses a library built for another pointer size.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/rtuaddrConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/rtuaddrConfig.cmake" "${PROJECT_BINARY_DIR}/rtuaddrConfigVersion.cmake"
    DESTINATION "${RTUADDR_CMAKE_PACKAGE_DIR}")

# rtuaddr.pc is written when installing, not when configuring, so that its prefix is the one the
# install really uses (cmake --install --prefix, CMAKE_INSTALL_PREFIX); DESTDIR stays out of it.
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(rtuaddr_pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(rtuaddr_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(rtuaddr_pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
    set(rtuaddr_pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
set(rtuaddr_pc_template "${PROJECT_SOURCE_DIR}/cmake/rtuaddr.pc.in")
set(rtuaddr_pc_output "${PROJECT_BINARY_DIR}/pkgconfig/rtuaddr.pc")
install(CODE "
    set(RTUADDR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(RTUADDR_PC_LIBDIR [==[${rtuaddr_pc_LIBDIR}]==])
    set(RTUADDR_PC_INCLUDEDIR [==[${rtuaddr_pc_INCLUDEDIR}]==])
    set(RTUADDR_PC_DESCRIPTION [==[${PROJECT_DESCRIPTION}]==])
    set(RTUADDR_PC_VERSION [==[${PROJECT_VERSION}]==])
    configure_file([==[${rtuaddr_pc_template}]==] [==[${rtuaddr_pc_output}]==] @ONLY)
    file(INSTALL DESTINATION \"${rtuaddr_pc_destination}\"
        TYPE FILE FILES [==[${rtuaddr_pc_output}]==])
")
