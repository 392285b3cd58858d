# Runs hxmxml once and checks what it did; called by ctest through cmake -P.
# Inputs: HXMXML, DATA_DIR (the working directory), ARGS ('|'-separated),
# EXPECT_STATUS, and optionally EMULATOR ('|'-separated), STDIN (a file under
# DATA_DIR for standard input), EXPECT_STDOUT (a file to match exactly),
# STDOUT_MATCHES, STDERR_MATCHES (regular expressions) and EXPECT_JSON.
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(input "")
if(STDIN)
  set(input INPUT_FILE "${DATA_DIR}/${STDIN}")
endif()
execute_process(COMMAND ${emulator} "${HXMXML}" ${args}
  WORKING_DIRECTORY "${DATA_DIR}"
  ${input}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
# Windows writes text-mode output with CR LF.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

set(failures "")
if(NOT status STREQUAL EXPECT_STATUS)
  string(APPEND failures "exit status ${status}, expected ${EXPECT_STATUS}\n")
endif()
if(DEFINED EXPECT_STDOUT)
  file(READ "${EXPECT_STDOUT}" expected)
  if(NOT out STREQUAL expected)
    string(APPEND failures "stdout differs from ${EXPECT_STDOUT}; expected:\n${expected}\n")
  endif()
endif()
if(DEFINED STDOUT_MATCHES AND NOT out MATCHES "${STDOUT_MATCHES}")
  string(APPEND failures "stdout does not match: ${STDOUT_MATCHES}\n")
endif()
if(DEFINED STDERR_MATCHES)
  if(NOT err MATCHES "${STDERR_MATCHES}")
    string(APPEND failures "stderr does not match: ${STDERR_MATCHES}\n")
  endif()
elseif(EXPECT_STATUS EQUAL 0 AND NOT err STREQUAL "")
  string(APPEND failures "stderr is not empty\n")
endif()
if(EXPECT_JSON)
  string(JSON type ERROR_VARIABLE json_error TYPE "${out}")
  if(json_error)
    string(APPEND failures "stdout is not valid JSON: ${json_error}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "hxmxml ${args}\n${failures}--- stdout:\n${out}--- stderr:\n${err}")
endif()
