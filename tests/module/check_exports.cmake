# Compares the dynamic symbols that PLUGIN defines with the sorted list in EXPECTED.
execute_process(COMMAND nm -D --defined-only --format=posix ${PLUGIN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${listing}")
list(TRANSFORM names STRIP)
list(SORT names)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${PLUGIN}:\n  got:  ${names}\n  want: ${expected}")
endif()
