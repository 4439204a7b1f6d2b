# Registers a GoogleTest executable's tests with CTest suite by suite: run by the CTest include file that
# helmward_register_suites (Helmward.cmake) writes, at test time, whenever the executable or that include file is
# newer than the list it wrote before. Each suite runs in one process: a test process of the sanitizer builds spends
# most of a short test starting up (the sanitizers' shadow memory, the font libraries), so one process per test made
# the test run several times longer without testing anything more. A suite whose tests are split between threaded and
# other tests is registered as two entries, "<Suite>" and "<Suite> (threaded)"; a suite whose threaded pattern is
# "<Suite>.*" is one entry, "<Suite>", labelled threaded. A test named in ALONE (one that may skip) is an entry of its
# own, "<Suite>.<Test>" (labelled threaded when it is), and the rest of its suite as above.
#
# Skips: every entry takes the exit status SKIP_RETURN_CODE as "skipped". The suite executables end with it when every
# test they ran skipped and none failed (tests/support/main/SuiteMain.cpp); so an entry shows as skipped when all its
# tests skipped, as passed when one passed and none failed, and as failed when one failed, whatever skipped beside it.
#
# Variables (set by the include file): EXE, WORKING_DIR, OUTPUT (the CTest file to write), THREADED (the threaded
# patterns, "Suite.*" or "Suite.Test", separated by ":"), ALONE (tests, "Suite.Test", separated by ":"),
# ONLY_THREADED (register only the threaded tests), SKIP_RETURN_CODE, ENVIRONMENT, ENVIRONMENT_MODIFICATION (the
# tests' properties), TIMEOUT (the listing's limit, seconds).

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

# The threaded patterns as regular expressions over "Suite.Test", and the suites a "Suite.*" pattern takes whole.
string(REPLACE ":" ";" patterns "${THREADED}")
set(regexes)
set(whole_suites)
foreach(pattern ${patterns})
  if(pattern MATCHES "^([^*?]+)\\.\\*$")
    list(APPEND whole_suites "${CMAKE_MATCH_1}")
  endif()
  string(REGEX REPLACE "([][+.^$()|\\\\])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  list(APPEND regexes "^${regex}$")
endforeach()

string(REPLACE ":" ";" alone_tests "${ALONE}")

# Suites in listing order with their tests, each test classified.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line ${lines})
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(plain_${suite})
      set(threaded_${suite})
      set(alone_${suite})
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_")
      continue()
    endif()
    set(kind plain)
    foreach(regex ${regexes})
      if("${suite}.${test}" MATCHES "${regex}")
        set(kind threaded)
        break()
      endif()
    endforeach()
    list(FIND alone_tests "${suite}.${test}" alone_at)
    if(alone_at GREATER -1)
      list(APPEND alone_${suite} "${suite}.${test}")
      set(threaded_alone_${suite}.${test} FALSE)
      if(kind STREQUAL "threaded")
        set(threaded_alone_${suite}.${test} TRUE)
      endif()
      continue()
    endif()
    list(APPEND ${kind}_${suite} "${suite}.${test}")
  endif()
endforeach()

set(script "")
function(helmward_add_group name filter labels)
  set(properties "ENVIRONMENT [==[${ENVIRONMENT}]==] WORKING_DIRECTORY [==[${WORKING_DIR}]==]")
  string(APPEND properties " SKIP_RETURN_CODE ${SKIP_RETURN_CODE}")
  if(ENVIRONMENT_MODIFICATION)
    string(APPEND properties " ENVIRONMENT_MODIFICATION [==[${ENVIRONMENT_MODIFICATION}]==]")
  endif()
  if(labels)
    string(APPEND properties " LABELS ${labels}")
  endif()
  string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite ${suites})
  set(plain "${plain_${suite}}")
  set(threaded "${threaded_${suite}}")
  set(alone "${alone_${suite}}")
  if(threaded)
    list(FIND whole_suites "${suite}" whole)
    if(whole GREATER -1 AND NOT alone)
      helmward_add_group("${suite}" "${suite}.*" threaded)
    elseif(whole GREATER -1)
      list(JOIN threaded ":" filter)
      helmward_add_group("${suite}" "${filter}" threaded)
    else()
      list(JOIN threaded ":" filter)
      helmward_add_group("${suite} (threaded)" "${filter}" threaded)
    endif()
  endif()
  if(plain AND NOT ONLY_THREADED)
    if(threaded OR alone)
      list(JOIN plain ":" filter)
    else()
      set(filter "${suite}.*")
    endif()
    helmward_add_group("${suite}" "${filter}" "")
  endif()
  foreach(test ${alone})
    if(threaded_alone_${test})
      helmward_add_group("${test}" "${test}" threaded)
    elseif(NOT ONLY_THREADED)
      helmward_add_group("${test}" "${test}" "")
    endif()
  endforeach()
endforeach()

file(WRITE "${OUTPUT}" "${script}")
