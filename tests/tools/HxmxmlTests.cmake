# End-to-end tests of hxmxml: each case runs the built tool on fixture files
# and checks its exit status, its stdout (exactly, or by pattern) and its
# stderr. Included from the tool's CMakeLists.txt.
set(_hxmxml_data "${CMAKE_CURRENT_LIST_DIR}/data")
set(_hxmxml_runner "${CMAKE_CURRENT_LIST_DIR}/RunHxmxml.cmake")
# A cross build runs the tool through its emulator (Wine for Windows).
string(REPLACE ";" "|" _hxmxml_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")

# hxmxml_case(NAME STATUS [ARGS a|b|c] [STDIN file] [STDOUT file]
#             [STDOUT_MATCHES regex] [STDERR_MATCHES regex] [JSON])
# Arguments are separated by '|' since ';' would split them on the way.
# STDIN names a file under data/ for standard input; STDOUT a file under
# data/expected/; JSON also parses stdout as JSON.
function(hxmxml_case name status)
  cmake_parse_arguments(PARSE_ARGV 2 case "JSON" "ARGS;STDIN;STDOUT;STDOUT_MATCHES;STDERR_MATCHES" "")
  set(defs
    "-DHXMXML=$<TARGET_FILE:hxmxml>"
    "-DEMULATOR=${_hxmxml_emulator}"
    "-DDATA_DIR=${_hxmxml_data}"
    "-DARGS=${case_ARGS}"
    "-DSTDIN=${case_STDIN}"
    "-DEXPECT_STATUS=${status}"
    "-DEXPECT_JSON=${case_JSON}")
  if(case_STDOUT)
    list(APPEND defs "-DEXPECT_STDOUT=${_hxmxml_data}/expected/${case_STDOUT}")
  endif()
  if(DEFINED case_STDOUT_MATCHES)
    list(APPEND defs "-DSTDOUT_MATCHES=${case_STDOUT_MATCHES}")
  endif()
  if(DEFINED case_STDERR_MATCHES)
    list(APPEND defs "-DSTDERR_MATCHES=${case_STDERR_MATCHES}")
  endif()
  add_test(NAME hxmxml.${name} COMMAND ${CMAKE_COMMAND} ${defs} -P "${_hxmxml_runner}")
endfunction()

# Usage.
hxmxml_case(help 0 ARGS "--help" STDOUT_MATCHES "^Usage: hxmxml COMMAND")
hxmxml_case(help_after_command 0 ARGS "tree|--help" STDOUT_MATCHES "^Usage: hxmxml COMMAND")
hxmxml_case(version 0 ARGS "--version" STDOUT_MATCHES "^hxmxml [0-9]+\\.[0-9]+\\.[0-9]+\n$")
hxmxml_case(version_after_command 0 ARGS "check|--version" STDOUT_MATCHES "^hxmxml [0-9]")

# Bad arguments: status 2 and a message that names the fault.
hxmxml_case(no_arguments 2 STDERR_MATCHES "^hxmxml: no command given \\(try 'hxmxml --help'\\)\n$")
hxmxml_case(unknown_command 2 ARGS "frobnicate|tree.xml"
  STDERR_MATCHES "^hxmxml: unknown command 'frobnicate' \\(try 'hxmxml --help'\\)\n$")
# A slip of the keyboard gets the nearest command or option named; a word
# far from all of them gets no guess (above).
foreach(slip IN ITEMS
    "version=--versio=--version" "command=chek=check" "swapped=hedaer=header" "short=tre=tree" "save=svae=save"
    "option=tree|--dpeth|1=--depth" "header_option=header|--jsno=--json")
  string(REPLACE "=" ";" slip "${slip}")
  list(GET slip 0 id)
  list(GET slip 1 args)
  list(GET slip 2 meant)
  hxmxml_case(suggests_${id} 2 ARGS "${args}|tree.xml" STDERR_MATCHES "; did you mean '${meant}'\\? \\(try")
endforeach()
hxmxml_case(check_without_file 2 ARGS "check" STDERR_MATCHES "check needs a file")
hxmxml_case(header_two_files 2 ARGS "header|header-full.xml|tree.xml" STDERR_MATCHES "header takes one file")
hxmxml_case(json_is_for_header_only 2 ARGS "tree|--json|tree.xml" STDERR_MATCHES "unknown option '--json' for tree")
hxmxml_case(depth_is_for_tree_only 2 ARGS "header|--depth|1|header-full.xml" STDERR_MATCHES "unknown option '--depth'")
hxmxml_case(depth_without_value 2 ARGS "tree|tree.xml|--depth" STDERR_MATCHES "--depth needs a number")
foreach(bad IN ITEMS "negative=-1" "suffix=1x" "plus=+1" "blank= 1" "hex=0x1" "overflow=4294967296")
  string(REPLACE "=" ";" bad "${bad}")
  list(GET bad 0 id)
  list(GET bad 1 value)
  hxmxml_case(depth_rejects_${id} 2 ARGS "tree|--depth|${value}|tree.xml"
    STDERR_MATCHES "--depth takes a non-negative whole number")
endforeach()
hxmxml_case(depth_rejects_empty 2 ARGS "tree|--depth=|tree.xml"
  STDERR_MATCHES "--depth takes a non-negative whole number, not ''")

# check: one line per file in the order given, what failed on stderr; 1
# when any failed.
hxmxml_case(check_all_good 0 ARGS "check|header-full.xml|tree.xml"
  STDOUT_MATCHES "^header-full.xml: OK\ntree.xml: OK\n$")
hxmxml_case(check_reports_each_file 1 ARGS "check|malformed.xml|header-full.xml|missing.xml|empty.xml"
  STDOUT_MATCHES "^header-full.xml: OK\n$"
  STDERR_MATCHES "^malformed.xml:5:[0-9]+: error: [^\n]+\nmissing.xml: error: [^\n]+\nempty.xml(:[0-9]+)*: error: [^\n]+\n$")
hxmxml_case(check_file_after_double_dash 1 ARGS "check|--|--json"
  STDOUT_MATCHES "^$" STDERR_MATCHES "^--json: error: ")

# What each failure says: the system's reason for a file that cannot be
# opened, the start tag's line for a mismatched end tag, and for a file that
# is not XML at all what is wrong with it (never that it is empty).
foreach(failure IN ITEMS
    "missing=missing.xml=^missing.xml: error: The file missing.xml cannot be read: no such file\n$"
    "folder=expected=^expected: error: The file expected cannot be read: is a folder\n$"
    "mismatched=malformed.xml=^malformed.xml:5:7: error: The end tag </B> does not match the start tag <A> on line 3\n$"
    "empty=empty.xml=^empty.xml:1:1: error: The document is empty\n$"
    "text=not-xml.txt=^not-xml.txt:1:1: error: Text is not allowed before the root element\n$"
    "random_bytes=random.bin=^random.bin:1:1: error: The text is not valid UTF-8\n$"
    "executable=elf-header.bin=^elf-header.bin:1:5: error: The character U\\+0002 is not allowed in XML\n$")
  string(REPLACE "=" ";" failure "${failure}")
  list(GET failure 0 id)
  list(GET failure 1 file)
  list(GET failure 2 says)
  hxmxml_case(check_says_${id} 1 ARGS "check|${file}" STDOUT_MATCHES "^$" STDERR_MATCHES "${says}")
endforeach()

# "-" is standard input, named <stdin> in what the tool prints.
hxmxml_case(check_stdin 0 ARGS "check|-" STDIN tree.xml STDOUT_MATCHES "^<stdin>: OK\n$")
hxmxml_case(check_stdin_malformed 1 ARGS "check|-" STDIN malformed.xml
  STDERR_MATCHES "^<stdin>:5:7: error: The end tag </B>")
hxmxml_case(tree_stdin 0 ARGS "tree|-" STDIN tree.xml STDOUT tree.txt)
hxmxml_case(header_stdin 0 ARGS "header|--json|-" STDIN header-full.xml STDOUT header-full.json JSON)

# header: text and JSON of a full block, a minimal one, and one with odd text.
hxmxml_case(header_full_text 0 ARGS "header|header-full.xml" STDOUT header-full.txt)
hxmxml_case(header_full_json 0 ARGS "header|--json|header-full.xml" STDOUT header-full.json JSON)
hxmxml_case(header_minimal_text 0 ARGS "header|header-minimal.xml" STDOUT header-minimal.txt)
hxmxml_case(header_odd_text 0 ARGS "header|header-odd.xml" STDOUT header-odd.txt)
hxmxml_case(header_odd_json 0 ARGS "header|header-odd.xml|--json" STDOUT header-odd.json JSON)
hxmxml_case(header_absent 1 ARGS "header|no-header.xml" STDERR_MATCHES "^no-header.xml: error: no Header block")
hxmxml_case(header_unreadable 1 ARGS "header|missing.xml" STDERR_MATCHES "^missing.xml: error: ")
hxmxml_case(header_malformed 1 ARGS "header|--json|malformed.xml" STDERR_MATCHES "^malformed.xml:5:[0-9]+: error: ")

# tree: the whole outline, then depth limits.
hxmxml_case(tree_full 0 ARGS "tree|tree.xml" STDOUT tree.txt)
hxmxml_case(tree_depth_zero 0 ARGS "tree|tree.xml|--depth|0" STDOUT_MATCHES "^Assembly Name=\"Gearbox\" Units=\"mm\"\n$")
hxmxml_case(tree_depth_two 0 ARGS "tree|--depth=2|tree.xml" STDOUT tree-depth2.txt)
hxmxml_case(tree_depth_beyond_document 0 ARGS "tree|--depth|4294967295|tree.xml" STDOUT tree.txt)
hxmxml_case(tree_malformed 1 ARGS "tree|malformed.xml" STDERR_MATCHES "^malformed.xml:5:[0-9]+: error: ")

# save: quiet when it succeeds, and the file it wrote reads back; a save that
# fails says which file, the step and the system's reason, on one line.
hxmxml_case(save_needs_two_files 2 ARGS "save|tree.xml" STDERR_MATCHES "save takes two files")
hxmxml_case(save_not_to_stdout 2 ARGS "save|tree.xml|-" STDERR_MATCHES "save writes a file, not the standard output")
hxmxml_case(save_unreadable_input 1 ARGS "save|missing.xml|out.xml"
  STDERR_MATCHES "^missing.xml: error: The file missing.xml cannot be read: no such file\n$")
hxmxml_case(save_to_missing_folder 1 ARGS "save|tree.xml|no-such-folder/out.xml" STDOUT_MATCHES "^$"
  STDERR_MATCHES "^no-such-folder/out.xml: error: The file no-such-folder/out.xml cannot be written: no such folder\n$")
hxmxml_case(save_over_folder 1 ARGS "save|tree.xml|expected"
  STDERR_MATCHES "^expected: error: The file expected cannot be written: is a folder\n$")
if(UNIX)
  hxmxml_case(save_over_device 1 ARGS "save|tree.xml|/dev/null"
    STDERR_MATCHES "^/dev/null: error: The file /dev/null cannot be written: not a regular file\n$")
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(_hxmxml_saved "${CMAKE_CURRENT_BINARY_DIR}/hxmxml-saved.xml")
  hxmxml_case(save_writes 0 ARGS "save|tree.xml|${_hxmxml_saved}" STDOUT_MATCHES "^$" STDERR_MATCHES "^$")
  hxmxml_case(save_reads_back 0 ARGS "tree|${_hxmxml_saved}" STDOUT tree.txt)
  set_tests_properties(hxmxml.save_writes PROPERTIES FIXTURES_SETUP hxmxml_saved)
  set_tests_properties(hxmxml.save_reads_back PROPERTIES FIXTURES_REQUIRED hxmxml_saved)
endif()

# What the library writes, the tool reads: the example's saved document.
if(TARGET example_product_structure)
  add_test(NAME hxmxml.example_output COMMAND ${CMAKE_COMMAND}
    "-DEXAMPLE=$<TARGET_FILE:example_product_structure>"
    "-DHXMXML=$<TARGET_FILE:hxmxml>"
    "-DEMULATOR=${_hxmxml_emulator}"
    "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/example_output"
    -P "${CMAKE_CURRENT_LIST_DIR}/CheckExampleOutput.cmake")
endif()

# The manual page names every command and option of the help text.
add_test(NAME hxmxml.manual_page COMMAND ${CMAKE_COMMAND}
  "-DHXMXML=$<TARGET_FILE:hxmxml>"
  "-DEMULATOR=${_hxmxml_emulator}"
  "-DMANUAL=${PROJECT_SOURCE_DIR}/docs/hxmxml.1"
  "-DVERSION=${PROJECT_VERSION}"
  -P "${CMAKE_CURRENT_LIST_DIR}/CheckManualPage.cmake")
