# Registers a fixture executable's test suites as the suite executables' are (HelmwardSuites.cmake, with the tests that
# may skip as helmward_tests_that_may_skip reads them off the fixture's source) and runs them through CTest: an entry
# whose tests all skipped shows as skipped, one with a pass and a skip as passed, and one with a failure as failed,
# whatever skipped beside it (tests/support/skip-check/SkippingSuites.cpp). Two whole shuffled runs of the fixture
# (tests/support/shuffled-suite.sh) show the same: skipped when all their tests skipped, failed with a failure.
#
#   cmake -DREGISTER=<HelmwardSuites.cmake> -DRUNNER=<shuffled-suite.sh> -DFIXTURE=<executable> -DALONE=<tests>
#         -DSKIP_RETURN_CODE=<status> -DWORK=<folder> -P SkippedSuiteSelfTest.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ALONE STREQUAL "MixedSuite.Skips:MixedSuite.FailsThenSkips")
  message(FATAL_ERROR "The tests read off the fixture's source as ones that may skip are \"${ALONE}\", not "
                      "\"MixedSuite.Skips:MixedSuite.FailsThenSkips\"")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -D "EXE=${FIXTURE}" -D "WORKING_DIR=${WORK}" -D "OUTPUT=${WORK}/suites.cmake" -D THREADED=
          -D "ALONE=${ALONE}" -D ONLY_THREADED=OFF -D "SKIP_RETURN_CODE=${SKIP_RETURN_CODE}" -D ENVIRONMENT=TZ=UTC
          -D TIMEOUT=120 -P "${REGISTER}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Registering the fixture's suites failed:\n${output}")
endif()
file(WRITE "${WORK}/CTestTestfile.cmake"
"include([==[${WORK}/suites.cmake]==])
add_test([==[fixture skips (shuffled)]==] [==[${RUNNER}]==] [==[${FIXTURE}]==]
         [==[--gtest_filter=AllSkipSuite.*:MixedSuite.Skips]==])
add_test([==[fixture (shuffled)]==] [==[${RUNNER}]==] [==[${FIXTURE}]==])
set_tests_properties([==[fixture skips (shuffled)]==] [==[fixture (shuffled)]==] PROPERTIES
                     SKIP_RETURN_CODE ${SKIP_RETURN_CODE} WORKING_DIRECTORY [==[${WORK}]==])
")

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --no-tests=error WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(expected
  "AllSkipSuite=Skipped"
  "MixedSuite=Passed"
  "MixedSuite.Skips=Skipped"
  "MixedSuite.FailsThenSkips=Failed"
  "SkipAndFailSuite=Failed"
  "PassAndSkipSuite=Passed"
  "fixture skips (shuffled)=Skipped"
  "fixture (shuffled)=Failed")
set(wrong "")
foreach(pair ${expected})
  string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${pair}")
  set(name "${CMAKE_MATCH_1}")
  set(verdict "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" name_regex "${name}")
  if(NOT output MATCHES "Test +#[0-9]+: ${name_regex} \\.* *(\\*\\*\\*)?([A-Za-z]+)")
    string(APPEND wrong "  ${name}: no line of its own\n")
  elseif(NOT CMAKE_MATCH_2 STREQUAL verdict)
    string(APPEND wrong "  ${name}: ${CMAKE_MATCH_2}, not ${verdict}\n")
  endif()
endforeach()
string(REGEX MATCHALL "Test +#[0-9]+:" lines "${output}")
list(LENGTH lines count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  string(APPEND wrong "  ${count} entries ran, not ${wanted}\n")
endif()
if(result EQUAL 0)
  string(APPEND wrong "  CTest passed a run with failed entries\n")
endif()
if(wrong)
  message(FATAL_ERROR "CTest's verdicts on the fixture's entries are wrong:\n${wrong}CTest said:\n${output}")
endif()
message(STATUS "Entries whose tests all skipped show as skipped, a pass beside a skip as passed, a failure as failed")
