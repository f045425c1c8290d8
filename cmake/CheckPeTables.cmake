# Checks the headers, the export table and the import table of a 32-bit Windows image, the DLL
# (KIND=dll, the default) or a console program (KIND=exe):
#   - a PE32 image for Intel 80386 (file format pei-i386, magic 010b), marked as a DLL, or not
#     marked as one and of the console subsystem (Windows CUI), so that it writes to the console
#     it was started from;
#   - a DLL exports exactly the names of its module-definition file, undecorated (no "_"
#     prefix, no "@N" suffix), each with a name, none forwarded; a program exports nothing;
#   - the imports are Windows system DLLs only: KERNEL32.dll, msvcrt.dll or api-ms-win-crt-*,
#     plus the DLLs named in ALLOWED_IMPORTS ("|"-separated, any case), so no run-time DLL of
#     the compiler (libgcc, libstdc++, winpthread) has to travel with it;
#   - optionally, OBJECTS ("|"-separated object files and archives the DLL is linked from)
#     carry no static constructor: loading the DLL runs nothing of the library's own.
# Usage: cmake -DOBJDUMP=... -DLIBRARY=... [-DKIND=dll|exe] [-DDEF_FILE=...] [-DALLOWED_IMPORTS=a|b]
#              [-DOBJECTS=a|b|...] -P CheckPeTables.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED KIND OR KIND STREQUAL "")
    set(KIND dll)
endif()
set(required_vars OBJDUMP LIBRARY)
if(KIND STREQUAL "dll")
    list(APPEND required_vars DEF_FILE)
elseif(NOT KIND STREQUAL "exe")
    message(FATAL_ERROR "CheckPeTables.cmake: KIND is dll or exe, not ${KIND}")
endif()
foreach(required IN LISTS required_vars)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "CheckPeTables.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
    message(FATAL_ERROR "no such file: ${LIBRARY}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
    OUTPUT_VARIABLE dump RESULT_VARIABLE dump_result ERROR_VARIABLE dump_error)
if(NOT dump_result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}: ${dump_error}")
endif()

set(problems "")

# ---- Image kind -------------------------------------------------------------------------
if(NOT dump MATCHES "file format pei?-i386")
    string(REGEX MATCH "file format [^\n]*" format_line "${dump}")
    string(APPEND problems "  not a 32-bit x86 image: '${format_line}'\n")
endif()
if(NOT dump MATCHES "\nMagic[ \t]+010b")
    string(APPEND problems "  optional header magic is not 010b (PE32)\n")
endif()
string(REGEX MATCH "Characteristics 0x[0-9a-fA-F]+\n([ \t]+[^\n]*\n)*" characteristics "${dump}")
if(KIND STREQUAL "dll" AND NOT characteristics MATCHES "\n[ \t]+DLL\n")
    string(APPEND problems "  the image is not marked as a DLL\n")
endif()
if(KIND STREQUAL "exe")
    if(characteristics MATCHES "\n[ \t]+DLL\n")
        string(APPEND problems "  the program is marked as a DLL\n")
    endif()
    if(NOT dump MATCHES "\nSubsystem[ \t]+0*3[ \t]+\\(Windows CUI\\)")
        string(REGEX MATCH "\nSubsystem[^\n]*" subsystem_line "${dump}")
        string(APPEND problems "  not a console program:${subsystem_line}\n")
    endif()
endif()

# ---- Export table -----------------------------------------------------------------------
# A program has no export table; mingw's linker writes one only when something is exported.
# The names stand under "[Ordinal/Name Pointer] Table" as "[   n] Name", up to a blank line.
set(exported "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" names_at)
if(names_at LESS 0)
    if(KIND STREQUAL "dll")
        string(APPEND problems "  no export name table\n")
    endif()
else()
    string(SUBSTRING "${dump}" ${names_at} -1 names_part)
    string(REGEX MATCH "Table\n([ \t]*\\[[ 0-9]+\\][^\n]*\n)*" names_part "${names_part}")
    string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" name_lines "${names_part}")
    foreach(line IN LISTS name_lines)
        string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${line}")
        string(STRIP "${name}" name)
        list(APPEND exported "${name}")
    endforeach()
endif()
list(LENGTH exported exported_count)

# Every address in the export table has a name: nothing is exported by ordinal only.
if(dump MATCHES "\n[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)\n[ \t]*\\[Name Pointer/Ordinal\\] Table[ \t]+([0-9a-fA-F]+)")
    math(EXPR address_count "0x${CMAKE_MATCH_1}")
    math(EXPR name_count "0x${CMAKE_MATCH_2}")
    if(NOT address_count EQUAL name_count OR NOT name_count EQUAL exported_count)
        string(APPEND problems
            "  ${address_count} exported addresses, ${name_count} names counted, ${exported_count} names listed\n")
    endif()
elseif(KIND STREQUAL "dll")
    string(APPEND problems "  no export address table\n")
endif()
if(dump MATCHES "Forwarder RVA")
    string(APPEND problems "  an export is forwarded to another DLL\n")
endif()

foreach(name IN LISTS exported)
    if(name MATCHES "^_" OR name MATCHES "@[0-9]+$")
        string(APPEND problems "  decorated export name: ${name}\n")
    endif()
endforeach()

set(expected "")
if(KIND STREQUAL "dll")
    include("${CMAKE_CURRENT_LIST_DIR}/RtuaddrDefNames.cmake")
    rtuaddr_def_exports("${DEF_FILE}" expected)
endif()

set(sorted_exported ${exported})
set(sorted_expected ${expected})
list(SORT sorted_exported)
list(SORT sorted_expected)
if(NOT "${sorted_exported}" STREQUAL "${sorted_expected}")
    set(extra ${sorted_exported})
    set(absent ${sorted_expected})
    if(sorted_expected)
        list(REMOVE_ITEM extra ${sorted_expected})
    endif()
    if(sorted_exported)
        list(REMOVE_ITEM absent ${sorted_exported})
    endif()
    if(DEF_FILE STREQUAL "")
        set(DEF_FILE "an empty list (a program exports nothing)")
    endif()
    string(APPEND problems "  exports differ from ${DEF_FILE}\n    not in the .def: ${extra}\n    missing:         ${absent}\n")
endif()

# ---- Import table -----------------------------------------------------------------------
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports "")
string(TOLOWER "${ALLOWED_IMPORTS}" allowed_imports)
string(REPLACE "|" ";" allowed_imports "${allowed_imports}")
foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND imports "${dll}")
    string(TOLOWER "${dll}" dll_lower)
    if(NOT dll_lower STREQUAL "kernel32.dll" AND NOT dll_lower STREQUAL "msvcrt.dll"
       AND NOT dll_lower MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$" AND NOT dll_lower IN_LIST allowed_imports)
        string(APPEND problems "  imports ${dll}, which is not a Windows system DLL allowed here\n")
    endif()
endforeach()

# ---- Static constructors ----------------------------------------------------------------
# A constructor of a namespace-scope object lands in .ctors (or .init_array) of its object.
if(DEFINED OBJECTS AND NOT OBJECTS STREQUAL "")
    string(REPLACE "|" ";" object_list "${OBJECTS}")
    foreach(object IN LISTS object_list)
        execute_process(COMMAND "${OBJDUMP}" -h "${object}"
            OUTPUT_VARIABLE sections RESULT_VARIABLE sections_result ERROR_VARIABLE sections_error)
        if(NOT sections_result EQUAL 0)
            string(APPEND problems "  ${OBJDUMP} -h failed on ${object}: ${sections_error}\n")
        elseif(sections MATCHES "[ \t]\\.(ctors|init_array)[.0-9]*[ \t]")
            string(APPEND problems "  ${object} has a static constructor (.ctors/.init_array section)\n")
        endif()
    endforeach()
endif()

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "${LIBRARY}:\n${problems}")
endif()
list(JOIN imports ", " import_text)
file(SIZE "${LIBRARY}" image_size)
get_filename_component(image_name "${LIBRARY}" NAME)
if(KIND STREQUAL "dll")
    message(STATUS "${image_name}, ${image_size} bytes: ${exported_count} undecorated exports match ${DEF_FILE}; "
        "imports: ${import_text}")
else()
    message(STATUS "${image_name}, ${image_size} bytes, a console program: imports: ${import_text}")
endif()
