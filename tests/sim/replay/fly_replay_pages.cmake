# Flies the replay pages that the browser tests open, into OUT:
#   descent.html  the default descent, to the end
#   quiet.html    its first 2 s: three vessels, no event yet
#   lone.html     lone_shield.scn: one vessel
# Run with cmake -P and -DSIM=<nerova-sim> -DOUT=<folder> -DSCENARIOS=<folder of lone_shield.scn>.
file(MAKE_DIRECTORY "${OUT}")
foreach(flight "descent;" "quiet;--until;2" "lone;${SCENARIOS}/lone_shield.scn")
  list(POP_FRONT flight name)
  execute_process(COMMAND "${SIM}" fly ${flight} --replay "${OUT}/${name}.html"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nerova-sim fly ${flight} --replay failed (${result}): ${errors}")
  endif()
endforeach()
