# Runs one libFuzzer harness for a bounded time on a fresh copy of its seed corpus, so that the
# inputs it finds stay in the build directory and the checked-in corpus is never modified.  A crash,
# a sanitizer finding or a broken promise fails the test; the input that caused it is kept as
# WORK_DIR/crash-* (or leak-*, timeout-*, oom-*).
# FORKS above 0 runs that many forked workers (-fork); a worker's crash still ends the run.
#   cmake -DHARNESS=... -DSEEDS=... -DWORK_DIR=... -DDICTIONARY=... -DSECONDS=... [-DFORKS=N] -DRSS_MB=... -P run_fuzzer.cmake
foreach(variable HARNESS SEEDS WORK_DIR SECONDS RSS_MB)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "run_fuzzer.cmake: ${variable} is not set")
    endif()
endforeach()

file(GLOB old_artifacts "${WORK_DIR}/crash-*" "${WORK_DIR}/leak-*" "${WORK_DIR}/timeout-*" "${WORK_DIR}/oom-*")
if(old_artifacts)
    file(REMOVE ${old_artifacts})
endif()
file(REMOVE_RECURSE "${WORK_DIR}/corpus")
file(MAKE_DIRECTORY "${WORK_DIR}/corpus")
file(COPY "${SEEDS}/" DESTINATION "${WORK_DIR}/corpus")

set(arguments -max_total_time=${SECONDS} -rss_limit_mb=${RSS_MB} -timeout=10 -max_len=256 -print_final_stats=1
    -artifact_prefix=${WORK_DIR}/)
if(DEFINED FORKS AND FORKS GREATER 0)
    list(APPEND arguments -fork=${FORKS})
endif()
if(DEFINED DICTIONARY AND EXISTS "${DICTIONARY}")
    list(APPEND arguments -dict=${DICTIONARY})
endif()
execute_process(COMMAND "${HARNESS}" ${arguments} "${WORK_DIR}/corpus" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(GLOB artifacts "${WORK_DIR}/crash-*" "${WORK_DIR}/leak-*" "${WORK_DIR}/timeout-*" "${WORK_DIR}/oom-*")
    message(FATAL_ERROR "${HARNESS} failed (${status}); inputs kept: ${artifacts}")
endif()
