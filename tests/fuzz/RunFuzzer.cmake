# One bounded libFuzzer run (ctest -L fuzz):
#   cmake -DFUZZER=<program> -DSEEDS=<folder> -DREGRESSIONS=<folder> -DWORK=<folder>
#         -DSECONDS=<n> -DMAX_LEN=<bytes> -P RunFuzzer.cmake
# The corpus is a fresh copy of the seeds and the committed regressions in
# WORK/corpus, so the source tree and the seeds stay as they are; inputs
# that crash land in WORK/artifacts.
foreach(variable FUZZER SEEDS REGRESSIONS WORK SECONDS MAX_LEN)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "RunFuzzer.cmake needs -D${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(COPY "${SEEDS}/" DESTINATION "${WORK}/corpus")
if(IS_DIRECTORY "${REGRESSIONS}")
    file(COPY "${REGRESSIONS}/" DESTINATION "${WORK}/corpus")
endif()

execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10 -max_len=${MAX_LEN}
        -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/
        "${WORK}/corpus"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}/artifacts")
endif()
