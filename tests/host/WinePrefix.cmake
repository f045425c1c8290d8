# Makes the Wine prefix the host test runs in: a 32-bit prefix inside the build tree, created once.
# A prefix is ready when its stamp file exists; one left half-made by an interrupted run is removed
# and made again.  Usage: cmake -DWINE=... -DWINESERVER=... -DPREFIX=... -P WinePrefix.cmake
foreach(required WINE WINESERVER PREFIX)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "WinePrefix.cmake needs -D${required}=...")
    endif()
endforeach()

set(stamp "${PREFIX}/.rtuaddr-prefix-ready")
if(EXISTS "${stamp}")
    message(STATUS "Wine prefix ready: ${PREFIX}")
    return()
endif()
if(EXISTS "${PREFIX}")
    message(STATUS "Removing the unfinished Wine prefix ${PREFIX}")
    file(REMOVE_RECURSE "${PREFIX}")
endif()

# No display, no Mono or Gecko installer dialogs, no debug output.
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEARCH} "win32")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")

message(STATUS "Creating the Wine prefix ${PREFIX}")
execute_process(COMMAND "${WINE}" wineboot.exe --init
    RESULT_VARIABLE boot_result OUTPUT_VARIABLE boot_output ERROR_VARIABLE boot_output TIMEOUT 500)
# wineboot returns before the server has written the registry; wait for it to finish.
execute_process(COMMAND "${WINESERVER}" --wait RESULT_VARIABLE wait_result TIMEOUT 60)
if(NOT boot_result EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
    message(FATAL_ERROR "wineboot could not create the Wine prefix ${PREFIX} (${boot_result}):\n${boot_output}")
endif()
file(WRITE "${stamp}" "made by wineboot --init\n")
message(STATUS "Wine prefix ready: ${PREFIX}")
