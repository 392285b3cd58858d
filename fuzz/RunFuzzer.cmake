# Runs one libFuzzer target for a bounded time: cmake -DFUZZER=... -DWORK_DIR=...
# -DDICTIONARY=... -DSEEDS=... -DREGRESSIONS=... [-DEXTRA_SEEDS=...] -P RunFuzzer.cmake
# The time comes from the environment variable FUZZ_SECONDS (default 300).
set(seconds 300)
if(DEFINED ENV{FUZZ_SECONDS} AND NOT "$ENV{FUZZ_SECONDS}" STREQUAL "")
  set(seconds "$ENV{FUZZ_SECONDS}")
endif()

file(MAKE_DIRECTORY "${WORK_DIR}/corpus" "${WORK_DIR}/artifacts")
set(inputs "${WORK_DIR}/corpus" "${SEEDS}")
if(IS_DIRECTORY "${REGRESSIONS}")
  list(APPEND inputs "${REGRESSIONS}")
endif()
# Folders of further seeds, read like the others (libFuzzer descends into them).
foreach(folder ${EXTRA_SEEDS})
  if(IS_DIRECTORY "${folder}")
    list(APPEND inputs "${folder}")
  endif()
endforeach()

execute_process(
  COMMAND "${FUZZER}"
    -max_total_time=${seconds}
    -dict=${DICTIONARY}
    -artifact_prefix=${WORK_DIR}/artifacts/
    -print_final_stats=1
    ${inputs}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); the input is in ${WORK_DIR}/artifacts")
endif()
