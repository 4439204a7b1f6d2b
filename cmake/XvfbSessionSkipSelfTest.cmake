# The Xvfb sessions' CTest entries show a session that found no X server as skipped, not as passed: every entry of the
# build folder labelled "xvfb" (helmward_xvfb_session, tests/CMakeLists.txt), taken with its executable and its
# properties as CTest lists them there, runs once more here without the server its command starts (DISPLAY unset, so
# that the sessions' fixture skips at once), and CTest must call each of them "Skipped": the session's main ends with
# the skipped status when every test skipped (tests/support/main/SuiteMain.cpp), which the entry takes as a skip.
#
#   cmake -DBUILD=<build folder> -DWORK=<folder> -P XvfbSessionSkipSelfTest.cmake
cmake_minimum_required(VERSION 3.25)

# Listed from a folder of its own (scripts/list-tests.sh): a listing in the build folder would overwrite the log of the
# CTest run this check is part of.
execute_process(COMMAND ${CMAKE_COMMAND} -E env CTEST=${CMAKE_CTEST_COMMAND}
                        bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/list-tests.sh "${BUILD}" --show-only=json-v1 -L "^xvfb$"
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "CTest did not list the sessions of ${BUILD}:\n${errors}")
endif()
string(JSON count LENGTH "${listing}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "No CTest entry of ${BUILD} is labelled xvfb")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(entries "")
set(names "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${listing}" tests ${index} name)
  string(JSON arguments LENGTH "${listing}" tests ${index} command)
  math(EXPR executable_index "${arguments} - 1")
  # The session's executable is the last word of its command, after the script that starts its server.
  string(JSON executable GET "${listing}" tests ${index} command ${executable_index})
  set(properties "")
  string(JSON property_count LENGTH "${listing}" tests ${index} properties)
  math(EXPR last_property "${property_count} - 1")
  foreach(property_index RANGE ${last_property})
    string(JSON property GET "${listing}" tests ${index} properties ${property_index} name)
    if(property STREQUAL "SKIP_RETURN_CODE")
      string(JSON value GET "${listing}" tests ${index} properties ${property_index} value)
      string(APPEND properties " SKIP_RETURN_CODE ${value}")
    elseif(property STREQUAL "ENVIRONMENT")
      string(JSON variables LENGTH "${listing}" tests ${index} properties ${property_index} value)
      set(environment "")
      math(EXPR last_variable "${variables} - 1")
      foreach(variable_index RANGE ${last_variable})
        string(JSON variable GET "${listing}" tests ${index} properties ${property_index} value ${variable_index})
        list(APPEND environment "${variable}")
      endforeach()
      string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
    endif()
  endforeach()
  string(APPEND entries "add_test([==[${name}]==] [==[${executable}]==])\n"
                        "set_tests_properties([==[${name}]==] PROPERTIES${properties}\n"
                        "  ENVIRONMENT_MODIFICATION DISPLAY=unset: TIMEOUT 120 WORKING_DIRECTORY [==[${WORK}]==])\n")
  list(APPEND names "${name}")
endforeach()
file(WRITE "${WORK}/CTestTestfile.cmake" "${entries}")

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --no-tests=error -j 2 WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(wrong "")
foreach(name ${names})
  string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" name_regex "${name}")
  if(NOT output MATCHES "Test +#[0-9]+: ${name_regex} \\.* *(\\*\\*\\*)?([A-Za-z]+)")
    string(APPEND wrong "  ${name}: no line of its own\n")
  elseif(NOT CMAKE_MATCH_2 STREQUAL "Skipped")
    string(APPEND wrong "  ${name}: ${CMAKE_MATCH_2}, not Skipped\n")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "Sessions run without an X server do not show as skipped:\n${wrong}CTest said:\n${output}")
endif()
message(STATUS "Each of the ${count} Xvfb sessions, run without an X server, shows as skipped")
