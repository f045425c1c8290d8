# libmodbus, the Modbus library the tool's device link talks through, as the target
# rtuaddr::modbus:
#   Linux               Debian's libmodbus-dev, found with pkg-config (no target without it);
#   32-bit Windows      libmodbus-5.dll, built from Debian's source package by third_party/libmodbus.
# Code that includes <modbus.h> links rtuaddr::modbus and is the same on both.
if(WIN32)
    add_subdirectory("${PROJECT_SOURCE_DIR}/third_party/libmodbus" "${PROJECT_BINARY_DIR}/third_party/libmodbus")
    return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(RTUADDR_LIBMODBUS QUIET IMPORTED_TARGET GLOBAL libmodbus)
endif()
if(RTUADDR_LIBMODBUS_FOUND)
    add_library(rtuaddr::modbus ALIAS PkgConfig::RTUADDR_LIBMODBUS)
    message(STATUS "libmodbus ${RTUADDR_LIBMODBUS_VERSION} (pkg-config)")
endif()
