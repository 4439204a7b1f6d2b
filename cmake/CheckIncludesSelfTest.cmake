# Runs a check that reads the sources (the include layering, CheckIncludes.cmake; the window-system headers',
# CheckWindowSystemIncludes.cmake; the lent headers', CheckLentIncludes.cmake; the toast calls', CheckToastCalls.cmake)
# on a fixture tree whose breaches are known, and compares what it reports (its lines "<file>:<line>: ...") with the
# fixture's expected.txt, so that the check is known to catch breaches and to pass what the rules allow.
#
#   cmake -DCHECKER=<check script> -DFIXTURE=<tree> -DFOLDERS=platform,base,... -P CheckIncludesSelfTest.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} "-DFOLDERS=${FOLDERS}" -P ${CHECKER}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with breaches:\n${output}${errors}")
endif()
string(REPLACE "\n" ";" lines "${errors}")
list(FILTER lines INCLUDE REGEX "^[^ ]+:[0-9]+: ")
file(STRINGS ${FIXTURE}/expected.txt expected)
if(NOT lines STREQUAL expected)
  list(JOIN lines "\n" got)
  list(JOIN expected "\n" wanted)
  message(FATAL_ERROR "The check reported:\n${got}\nexpected:\n${wanted}")
endif()
list(LENGTH expected count)
message(STATUS "The check reports the fixture's ${count} breaches and nothing else")
