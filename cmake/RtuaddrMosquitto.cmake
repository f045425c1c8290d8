# libmosquitto, the MQTT client of poll --publish, as the target rtuaddr::mosquitto: Debian's
# libmosquitto-dev through pkg-config.  A build without it (the win32 one: no mingw-w64 build of
# the library is packaged) has no publish/ library, and poll --publish says so.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT WIN32)
    pkg_check_modules(RTUADDR_MOSQUITTO QUIET IMPORTED_TARGET libmosquitto)
endif()
if(RTUADDR_MOSQUITTO_FOUND)
    find_package(Threads REQUIRED)
    add_library(rtuaddr::mosquitto INTERFACE IMPORTED)
    target_link_libraries(rtuaddr::mosquitto INTERFACE PkgConfig::RTUADDR_MOSQUITTO Threads::Threads)
    message(STATUS "libmosquitto: ${RTUADDR_MOSQUITTO_VERSION}")
else()
    message(STATUS "libmosquitto not found: poll --publish is not built (apt-get install libmosquitto-dev)")
endif()
