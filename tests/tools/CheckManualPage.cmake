# Checks that the manual page still describes the tool: every command and
# option that `hxmxml --help` shows is named in it, and its title line
# carries the version the tool was built as. Called by ctest through
# cmake -P with HXMXML, MANUAL, VERSION and optionally EMULATOR.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${HXMXML}" --help
  RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "hxmxml --help exited with ${status}")
endif()
string(REPLACE "\r\n" "\n" usage "${usage}")
# Brackets would join the items of the lists below.
string(REGEX REPLACE "[][]" " " usage "${usage}")
file(READ "${MANUAL}" manual)

# The commands are the first words of the lines under "Commands:", the
# options every -x and --word of the text.
string(REGEX MATCH "Commands:\n(.*)\n\nOptions:" commands "${usage}")
string(REGEX MATCHALL "\n  [a-z]+" commands "\n${CMAKE_MATCH_1}")
string(REGEX MATCHALL "(^|[ ,])--?[a-z]+" options "${usage}")
set(missing "")
# Each command has a paragraph of its own, tagged with its name in bold.
foreach(word IN LISTS commands)
  string(STRIP "${word}" word)
  if(NOT manual MATCHES "\n\\.(B|BR|BI) ${word}[ \n]")
    list(APPEND missing "${word}")
  endif()
endforeach()
foreach(word IN LISTS options)
  string(REGEX REPLACE "^[\n ,]+" "" word "${word}")
  # roff writes a minus sign as \-.
  string(REPLACE "-" "\\-" roff "${word}")
  string(FIND "${manual}" "${roff}" at)
  if(at LESS 0)
    list(APPEND missing "${word}")
  endif()
endforeach()
if(missing)
  list(REMOVE_DUPLICATES missing)
  message(FATAL_ERROR "${MANUAL} does not name: ${missing}")
endif()
if(NOT manual MATCHES "\n\\.TH HXMXML 1 [0-9-]+ \"KOVAHxmXML ${VERSION}\"")
  message(FATAL_ERROR "the title line of ${MANUAL} does not name version ${VERSION}")
endif()
