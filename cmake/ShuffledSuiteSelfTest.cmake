# Runs tests/support/shuffled-suite.sh on a fixture executable whose two test suites pass one at a time but not in
# one process (tests/support/shuffle-check/OrderDependentSuites.cpp): each suite alone passes, as the suite-by-suite
# entries would; the shuffled run fails, names the seed it was given and prints the command that repeats the order.
# So the shuffled entries are known to catch what the suite-by-suite entries cannot.
#
#   cmake -DRUNNER=<shuffled-suite.sh> -DFIXTURE=<executable> -P ShuffledSuiteSelfTest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(suite FirstOrderDependentSuite SecondOrderDependentSuite)
  execute_process(COMMAND ${FIXTURE} --gtest_filter=${suite}.* RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The fixture's ${suite} fails alone:\n${output}")
  endif()
endforeach()

set(ENV{HELMWARD_SHUFFLE_SEED} 4242)
execute_process(COMMAND ${RUNNER} ${FIXTURE} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "The shuffled run passed the fixture's order dependence:\n${output}${errors}")
endif()
foreach(expected "Shuffle seed 4242:" "[  FAILED  ] " "OrderDependentSuite.ExpectsToRunAlone")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The shuffled run's output lacks \"${expected}\":\n${output}")
  endif()
endforeach()
string(FIND "${errors}" "--gtest_shuffle --gtest_random_seed=4242" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The shuffled run did not print the command that repeats its order:\n${errors}")
endif()

unset(ENV{HELMWARD_SHUFFLE_SEED})
execute_process(COMMAND ${RUNNER} ${FIXTURE} --gtest_filter=SecondOrderDependentSuite.* RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "Shuffle seed [1-9][0-9]*:")
  message(FATAL_ERROR "A shuffled run of one suite with a seed of its own failed or named no seed:\n${output}${errors}")
endif()
message(STATUS "The shuffled run fails on the fixture's order dependence, names its seed and how to repeat it")
