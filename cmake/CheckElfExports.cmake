# Compares the dynamic symbols a shared library defines with the names of a module-definition
# file: both lists must be equal.  Usage: cmake -DLIBRARY=... -DDEF_FILE=... -P CheckElfExports.cmake
find_program(NM_PROGRAM NAMES nm REQUIRED)
execute_process(COMMAND ${NM_PROGRAM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [TDRBW] [A-Za-z_][A-Za-z0-9_]*" symbol_lines "${nm_output}")
set(exported "")
foreach(line IN LISTS symbol_lines)
    string(REGEX REPLACE "^[0-9a-fA-F]+ [TDRBW] " "" name "${line}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)

include("${CMAKE_CURRENT_LIST_DIR}/RtuaddrDefNames.cmake")
rtuaddr_def_exports("${DEF_FILE}" expected)
list(SORT expected)

if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports differ\n  library: ${exported}\n  def:     ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "${count} exports match ${DEF_FILE}")
