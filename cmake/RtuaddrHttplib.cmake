# cpp-httplib, the HTTP server of the tool's web page, as the target rtuaddr::httplib: Debian's
# libcpp-httplib-dev, found with pkg-config.  Debian ships it as a header and a shared library
# built for Linux (with OpenSSL, zlib and brotli).  Its server needs std::thread and std::mutex,
# which the win32 thread model of the mingw-w64 compilers lacks, so rtuaddr.exe is built without
# the page (its ui command says so).
if(WIN32)
    return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(RTUADDR_HTTPLIB QUIET IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
if(NOT RTUADDR_HTTPLIB_FOUND)
    message(FATAL_ERROR "cpp-httplib was not found with pkg-config.\nInstall it with: apt-get install libcpp-httplib-dev")
endif()
find_package(Threads REQUIRED)
add_library(rtuaddr::httplib INTERFACE IMPORTED)
target_link_libraries(rtuaddr::httplib INTERFACE PkgConfig::RTUADDR_HTTPLIB Threads::Threads)
message(STATUS "cpp-httplib ${RTUADDR_HTTPLIB_VERSION} (pkg-config)")
