# libmodbus, the Modbus library the tool's device link talks through, as the target
# rtuaddr::modbus, built from Debian's source package by third_party/libmodbus:
#   Linux               a static library linked into the tool;
#   32-bit Windows      libmodbus-5.dll.
# Code that includes <modbus.h> links rtuaddr::modbus and is the same on both.
add_subdirectory("${PROJECT_SOURCE_DIR}/third_party/libmodbus" "${PROJECT_BINARY_DIR}/third_party/libmodbus")
