# Runs the example program, then hxmxml on the document it saved: the tool
# must read what the library writes. Inputs: EXAMPLE, HXMXML, WORK_DIR and
# optionally EMULATOR ('|'-separated) for a cross build.
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${emulator} "${EXAMPLE}" WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/product_structure.xml")
  message(FATAL_ERROR "the example did not save its document (${status}): ${err}")
endif()

# Runs hxmxml with the given arguments; fails unless it exits 0 with an
# empty stderr and a stdout matching every pattern given after MATCHES.
function(expect_hxmxml)
  cmake_parse_arguments(PARSE_ARGV 0 run "" "" "ARGS;MATCHES")
  execute_process(COMMAND ${emulator} "${HXMXML}" ${run_ARGS} WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "hxmxml ${run_ARGS}: status ${status}\n${out}${err}")
  endif()
  foreach(pattern IN LISTS run_MATCHES)
    if(NOT out MATCHES "${pattern}")
      message(FATAL_ERROR "hxmxml ${run_ARGS}: no match for ${pattern} in\n${out}")
    endif()
  endforeach()
  set(out "${out}" PARENT_SCOPE)
endfunction()

expect_hxmxml(ARGS check product_structure.xml MATCHES "^product_structure.xml: OK\n$")
expect_hxmxml(ARGS header product_structure.xml MATCHES
  "^BridgeonVersion +: [^\n]+\n"
  "\nGenerator +: Product Structure Example\n"
  "\nCreated +: [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\n"
  "\nProductName +: Conveyor frame\n"
  "\nReferenceUniqueID +: 42\n")
expect_hxmxml(ARGS header --json product_structure.xml)
string(JSON unique_id ERROR_VARIABLE json_error GET "${out}" reference uniqueID)
if(json_error OR NOT unique_id STREQUAL "42")
  message(FATAL_ERROR "hxmxml header --json: reference.uniqueID is '${unique_id}' ${json_error}\n${out}")
endif()
expect_hxmxml(ARGS tree --depth 1 product_structure.xml MATCHES "^ProductStructure\n  Header\n  Part Id=\"42\"")
