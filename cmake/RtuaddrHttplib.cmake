# cpp-httplib, the HTTP server of the tool's web page, as the target rtuaddr::httplib: the one
# header httplib.h of Debian's source package cpp-httplib (Debian's patches applied), which
# scripts/install-deps unpacks below RTUADDR_HTTPLIB_SRC (/usr/local/src/cpp-httplib), as it does
# libmodbus's.  Debian's libcpp-httplib-dev is not used: its header is split from a shared library
# built with OpenSSL, zlib and brotli, which every start of rtuaddr would then load, with a
# second C++ run-time beside the one linked in.  The server needs std::thread and std::mutex,
# which the posix thread model of the mingw-w64 compilers has (cmake/mingw-w64-i686.cmake), and
# on Windows the sockets of ws2_32.
set(RTUADDR_HTTPLIB_SRC "/usr/local/src/cpp-httplib" CACHE PATH "Where Debian's source of cpp-httplib is unpacked")
file(GLOB httplib_headers "${RTUADDR_HTTPLIB_SRC}/cpp-httplib-*/httplib.h")
if(NOT httplib_headers)
    message(FATAL_ERROR "cpp-httplib's source was not found in ${RTUADDR_HTTPLIB_SRC}.\n"
        "Unpack it with scripts/install-deps (apt-get source cpp-httplib there).")
endif()
list(SORT httplib_headers)
list(GET httplib_headers -1 httplib_header)
get_filename_component(httplib_dir "${httplib_header}" DIRECTORY)
find_package(Threads REQUIRED)
add_library(rtuaddr::httplib INTERFACE IMPORTED)
# A system include: the library's own code is not held to the project's warnings.
target_include_directories(rtuaddr::httplib SYSTEM INTERFACE "${httplib_dir}")
target_link_libraries(rtuaddr::httplib INTERFACE Threads::Threads)
if(WIN32)
    target_link_libraries(rtuaddr::httplib INTERFACE ws2_32)
endif()
message(STATUS "cpp-httplib: ${httplib_dir}")
# GCC 12 reports the std::regex objects that the header builds for its routes as maybe used
# uninitialised (std::function members of the regex automaton's states, in libstdc++'s headers)
# once the sanitizers instrument them.  The report comes from the optimiser after inlining, which
# the system include does not keep out, and is a false one; so the warning is off in the
# translation units that include the header (the web page's), and only under GCC.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(rtuaddr::httplib INTERFACE -Wno-maybe-uninitialized)
endif()
