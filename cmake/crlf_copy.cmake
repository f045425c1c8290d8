# Copies a text file with Windows line ends, for the Windows bundle and installer (Notepad and
# older editors show LF-only files as one line).
#
#   cmake -DINPUT=... -DOUTPUT=... -P crlf_copy.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS INPUT OUTPUT)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "crlf_copy.cmake: ${var} is not set")
    endif()
endforeach()
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
