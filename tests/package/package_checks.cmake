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
