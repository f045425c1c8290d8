# Steps shared by the package checks (cmake -P scripts).

# Runs a command and stops the check when it fails.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "failed (${status}): ${command}")
    endif()
endfunction()

# Stops the check unless the files below dir are exactly those of the list named by expected_var
# (paths relative to dir); label names the tree in the message.
function(expect_file_tree dir expected_var label)
    set(expected ${${expected_var}})
    list(SORT expected)
    file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    list(SORT present)
    if(NOT present STREQUAL expected)
        set(missing ${expected})
        list(REMOVE_ITEM missing ${present})
        set(extra ${present})
        list(REMOVE_ITEM extra ${expected})
        message(FATAL_ERROR "${label} differs\n  missing: ${missing}\n  not expected: ${extra}")
    endif()
endfunction()

# Sets out_var to TRUE when the files hold at least one line feed between them and every line
# feed in each follows a carriage return (Windows line ends), else to FALSE.  file(READ) drops
# carriage returns, so the line ends are counted in the bytes.
function(windows_line_ends out_var)
    set(line_feed_count 0)
    set(crlf_count 0)
    foreach(path IN LISTS ARGN)
        file(READ "${path}" hex HEX)
        string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
        string(REGEX MATCHALL "0a " line_feeds "${bytes}")
        string(REGEX MATCHALL "0d 0a " crlf_pairs "${bytes}")
        list(LENGTH line_feeds count)
        math(EXPR line_feed_count "${line_feed_count} + ${count}")
        list(LENGTH crlf_pairs count)
        math(EXPR crlf_count "${crlf_count} + ${count}")
    endforeach()
    if(line_feed_count GREATER 0 AND crlf_count EQUAL line_feed_count)
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        set(${out_var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Appends to the variable named problems_var a line for each fault of the licence files: the MIT
# licence of rtuaddr, and a notice that names every component of others that a build links or
# ships, each with its licence text.
function(check_licence_notices problems_var licence notice)
    set(problems "${${problems_var}}")
    file(READ "${licence}" text)
    if(NOT text MATCHES "^MIT License\r?\n\r?\nCopyright \\(c\\) [0-9-]+ the rtuaddr developers\r?\n")
        string(APPEND problems "  ${licence} is not rtuaddr's MIT licence\n")
    endif()
    file(READ "${notice}" text)
    # Each component: its name, and a phrase of the licence text that the notice must carry.
    foreach(component IN ITEMS
            "libmodbus 3|GNU LESSER GENERAL PUBLIC LICENSE[ \t\r\n]+Version 2\\.1"
            "libmodbus 3|source package libmodbus, version"
            "cpp-httplib|Copyright \\(c\\) 2017 yhirose"
            "libmosquitto|Eclipse Distribution License - v 1\\.0"
            "uPlot|Copyright \\(c\\) 2022 Leon Sorokin"
            "winpthreads|Copyright \\(c\\) 2011-2016 mingw-w64 project"
            "winpthreads|Copyright \\(c\\) 2010 Lockless Inc\\."
            "mingw-w64 run-time|Names of the copyright holders must not be used to endorse"
            "GCC run-time libraries|GCC RUNTIME LIBRARY EXCEPTION")
        string(REPLACE "|" ";" component "${component}")
        list(GET component 0 name)
        list(GET component 1 phrase)
        if(NOT text MATCHES "${name}" OR NOT text MATCHES "${phrase}")
            string(APPEND problems "  ${notice} lacks ${name} or its licence (${phrase})\n")
        endif()
    endforeach()
    set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()
