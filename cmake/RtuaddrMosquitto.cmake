# libmosquitto, the MQTT client of poll --publish, as the target rtuaddr::mosquitto: the header of
# Debian's libmosquitto-dev through pkg-config; the library is loaded at run time.  A build without it (the win32 one: no mingw-w64 build of
# the library is packaged) has no publish/ library, and poll --publish says so.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT WIN32)
    pkg_check_modules(RTUADDR_MOSQUITTO QUIET IMPORTED_TARGET libmosquitto)
endif()
if(RTUADDR_MOSQUITTO_FOUND)
    find_package(Threads REQUIRED)
    # The header only: tools/publish/mosquitto_loader.cpp loads the library when poll --publish
    # first calls it, so that no start of the tool loads it and the libssl and libcrypto it needs.
    add_library(rtuaddr::mosquitto INTERFACE IMPORTED)
    target_include_directories(rtuaddr::mosquitto INTERFACE ${RTUADDR_MOSQUITTO_INCLUDE_DIRS})
    target_link_libraries(rtuaddr::mosquitto INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
    message(STATUS "libmosquitto: ${RTUADDR_MOSQUITTO_VERSION}")
else()
    message(STATUS "libmosquitto not found: poll --publish is not built (apt-get install libmosquitto-dev)")
endif()
