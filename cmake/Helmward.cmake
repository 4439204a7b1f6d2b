# Helpers shared by the folders' CMakeLists.

# helmward_unity(<targets...>)
# With HELMWARD_UNITY (the sanitizer builds' default), the targets' sources are compiled in batches of
# HELMWARD_UNITY_BATCH, each batch as one file that includes them in turn: the headers every test includes are then
# read once a batch instead of once a source. Used for the program's libraries (helmward_library, the application
# shell's), the test suites, benchmarks and test support; the program's own build, which leaves HELMWARD_UNITY off,
# compiles each source on its own, and so does the release build with the tests (docs/benchmarks.md).
function(helmward_unity)
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ${HELMWARD_UNITY} UNITY_BUILD_BATCH_SIZE ${HELMWARD_UNITY_BATCH})
endfunction()

# helmward_compile_apart(<files...>)
# In a unity build, a name that one source keeps to itself (in an anonymous namespace, or static) meets the same name
# of the other sources of its batch: the compiler stops with "redefinition of ...", an ambiguous call, a declaration
# that shadows the other file's, or "must use 'struct' tag". Which sources share a batch changes whenever a source is
# added, so such a name must be unique among all the sources of the target, not only of its batch. Give the helper a
# more specific name or move a shared one to a header; or, where the names should stay as they are, name the source
# here, in the CMakeLists.txt of its folder, and it is compiled on its own. `-DHELMWARD_UNITY_BATCH=0` puts each
# target in one batch and so shows every clash at once.
function(helmward_compile_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# helmward_not_run_by_tests(<targets...>) and helmward_folder_not_run_by_tests()
# Executables that no test runs: the benchmarks, the pictures and sheets, the soak and manual runs, the writers of
# fixtures kept in the sources. The test command's build (HELMWARD_TESTED_ONLY) makes them only when they are named
# (`--target <name>`, or the picture's or run's own target, which depends on them); every other build, the program's
# and the release build with the tests among them, makes them with the rest. The folder form marks every executable
# the calling folder defined.
function(helmward_not_run_by_tests)
  if(HELMWARD_TESTED_ONLY)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

function(helmward_folder_not_run_by_tests)
  get_directory_property(targets BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      helmward_not_run_by_tests(${target})
    endif()
  endforeach()
endfunction()

# helmward_gcc12_false_positive(WARNINGS <warnings...> SOURCES <files...>)
# GCC 12 (the compiler of Debian 12, which builds the program in scripts/helmward.sh run) follows the standard
# library's inlined vector, variant and function code at -O2 into paths that cannot happen and warns there. Where
# such a warning has been read and found false, it is turned off for the named sources only (of targets of the
# calling folder), and only for that compiler: -Wno-<warning> for each.
function(helmward_gcc12_false_positive)
  cmake_parse_arguments(ARG "" "" "WARNINGS;SOURCES" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(TRANSFORM ARG_WARNINGS PREPEND -Wno-)
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS ${ARG_WARNINGS})
  endif()
endfunction()

# helmward_library(<folder> [PUBLIC libs...] [PRIVATE libs...])
# One static library per source folder, made of every .cpp in it; "panels/main" becomes helmward_panels_main.
function(helmward_library folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(helmward_${name} STATIC ${sources})
  target_include_directories(helmward_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(helmward_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  helmward_precompiled(helmward_${name} LIBRARY)
  helmward_unity(helmward_${name})
endfunction()

# helmward_sources_naming_tests(<out-var> PATTERNS <patterns...> SOURCES <files...>)
# The sources that may define a test the GoogleTest filter patterns name: those with a TEST or TEST_F line whose
# "Suite.Test" matches a pattern, those with tests whose names this cannot read off one line (parameterised and typed
# tests, a line it cannot parse), and those without tests (fixtures and helpers the others use). Reading too much
# only costs compile time; the test command checks that the ThreadSanitizer build registers every threaded test.
function(helmward_sources_naming_tests out)
  cmake_parse_arguments(ARG "" "" "PATTERNS;SOURCES" ${ARGN})
  set(regexes "")
  foreach(pattern ${ARG_PATTERNS})
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    list(APPEND regexes "^${regex}$")
  endforeach()
  set(named "")
  foreach(source ${ARG_SOURCES})
    file(STRINGS ${source} test_lines REGEX "^[ \t]*[A-Z_]*TEST[A-Z_]*[ \t]*\\(")
    set(keep FALSE)
    if(NOT test_lines)
      set(keep TRUE)
    endif()
    foreach(line ${test_lines})
      if(NOT line MATCHES "^[ \t]*(TEST|TEST_F)[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
        set(keep TRUE)
        break()
      endif()
      set(test_name "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      foreach(regex ${regexes})
        if(test_name MATCHES "${regex}")
          set(keep TRUE)
          break()
        endif()
      endforeach()
      if(keep)
        break()
      endif()
    endforeach()
    if(keep)
      list(APPEND named ${source})
    endif()
  endforeach()
  set(${out} ${named} PARENT_SCOPE)
endfunction()

# The exit status of a suite executable whose tests all skipped (GTEST_SKIP) and none failed
# (tests/support/main/SuiteMain.cpp): its CTest entries take it as "skipped" (SKIP_RETURN_CODE).
set(HELMWARD_SKIPPED_EXIT_STATUS 77)

# helmward_tests_that_may_skip(<out-var> SOURCES <files...>)
# The tests, as "Suite.Test", whose own body (from its TEST or TEST_F line to the next line that begins with "}") says
# GTEST_SKIP: each gets a CTest entry of its own (helmward_register_suites), so that its skip shows there instead of
# passing unseen among the passes of its suite. A skip in a fixture's SetUp skips every test of the suite, whose entry
# then shows as skipped anyway; tests whose names this cannot read off one line (parameterised and typed tests, a
# line it cannot parse) stay in their suite's entry.
function(helmward_tests_that_may_skip out)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set(found "")
  foreach(source ${ARG_SOURCES})
    file(STRINGS ${source} lines REGEX "^[ \t]*[A-Z_]*TEST[A-Z_]*[ \t]*\\(|^}|GTEST_SKIP")
    set(current "")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*(TEST|TEST_F)[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
        set(current "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      elseif(line MATCHES "GTEST_SKIP")
        if(NOT current STREQUAL "")
          list(APPEND found "${current}")
        endif()
        set(current "")
      elseif(line MATCHES "^[ \t]*[A-Z_]*TEST[A-Z_]*[ \t]*\\(" OR line MATCHES "^}")
        set(current "")
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# helmward_register_suites(<target> [THREADED patterns] [ALONE tests] [ONLY_THREADED]
#                          [ENVIRONMENT_MODIFICATION mods])
# Registers the GoogleTest executable's tests with CTest one suite per entry, listed when CTest runs (once the
# executable exists; again whenever it or this registration changed): cmake/HelmwardSuites.cmake says how. ALONE
# names tests ("Suite.Test", separated by ":") that get an entry of their own (helmward_tests_that_may_skip). Each
# entry runs with TZ=UTC in the target's binary folder and shows as skipped when the executable ends with
# HELMWARD_SKIPPED_EXIT_STATUS; listing waits up to 120 s, since on a loaded machine it can take well over the usual
# few seconds.
function(helmward_register_suites target)
  cmake_parse_arguments(ARG "ONLY_THREADED" "THREADED;ALONE;ENVIRONMENT_MODIFICATION" "" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(only_threaded OFF)
  if(ARG_ONLY_THREADED)
    set(only_threaded ON)
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(tests [==[${tests_file}]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"\${tests}\" OR \"\${exe}\" IS_NEWER_THAN \"\${tests}\" OR [==[${include_file}]==] IS_NEWER_THAN \"\${tests}\")
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
      -D \"EXE=\${exe}\" -D [==[WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==] -D \"OUTPUT=\${tests}\"
      -D [==[THREADED=${ARG_THREADED}]==] -D [==[ALONE=${ARG_ALONE}]==] -D ONLY_THREADED=${only_threaded}
      -D SKIP_RETURN_CODE=${HELMWARD_SKIPPED_EXIT_STATUS} -D ENVIRONMENT=TZ=UTC
      -D [==[ENVIRONMENT_MODIFICATION=${ARG_ENVIRONMENT_MODIFICATION}]==] -D TIMEOUT=120
      -P [==[${PROJECT_SOURCE_DIR}/cmake/HelmwardSuites.cmake]==]
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      file(REMOVE \"\${tests}\")
      add_test(${target}_NOT_LISTED ${target}_NOT_LISTED)
      return()
    endif()
  endif()
  include(\"\${tests}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# helmward_test_suite(<folder> [LIBS libs...] [THREADED patterns...])
# One GoogleTest executable per folder under tests/, registered suite by suite with CTest (helmward_register_suites). Every test runs with
# TZ=UTC; a test that needs another variable sets it itself (the discovered tests' ENVIRONMENT property takes one
# variable reliably). The executable is registered once more whole, its tests shuffled (helmward_shuffled_suite).
# Its main is tests/support/main/SuiteMain.cpp (helmward_test_main): an entry whose tests all skipped shows as
# skipped, and a test that may skip has an entry of its own (helmward_tests_that_may_skip).
# THREADED names the suite's tests that run code on more than one thread, as GoogleTest filter patterns
# ("Suite.Test", "Suite.*"); those tests carry the CTest label "threaded". The ThreadSanitizer build
# (HELMWARD_TSAN) builds only the suites that name threaded tests (target threaded_tests) and registers only those
# tests, with G_SLICE=always-malloc: GLib's slice allocator otherwise hands chunks of one thread's slabs to another
# under its own futex lock, which ThreadSanitizer does not see, and text laid out on two threads looks like a race
# (with malloc underneath, ThreadSanitizer follows each allocation). That build compiles only the suite's sources that
# may hold a threaded test (helmward_sources_naming_tests), since the others' tests never run there.
function(helmward_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS;THREADED" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(HELMWARD_TSAN AND ARG_THREADED)
    helmward_sources_naming_tests(sources PATTERNS ${ARG_THREADED} SOURCES ${sources})
  endif()
  helmward_tests_that_may_skip(may_skip SOURCES ${sources})
  add_executable(test_${name} ${sources})
  helmward_unity(test_${name})
  helmward_precompiled(test_${name} TEST)
  target_link_libraries(test_${name} PRIVATE helmward_testsupport ${ARG_LIBS} GTest::gmock helmward_test_main)
  target_compile_definitions(test_${name} PRIVATE
    HELMWARD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HELMWARD_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  list(JOIN ARG_THREADED ":" threaded_filter)
  list(JOIN may_skip ":" alone)
  if(HELMWARD_TSAN)
    set_target_properties(test_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    if(ARG_THREADED)
      add_dependencies(threaded_tests test_${name})
      helmward_register_suites(test_${name} THREADED "${threaded_filter}" ALONE "${alone}" ONLY_THREADED
                               ENVIRONMENT_MODIFICATION "G_SLICE=set:always-malloc")
      helmward_shuffled_suite(test_${name} FILTER "${threaded_filter}" LABELS threaded ENVIRONMENT G_SLICE=always-malloc)
    endif()
  else()
    helmward_register_suites(test_${name} THREADED "${threaded_filter}" ALONE "${alone}")
    helmward_shuffled_suite(test_${name})
  endif()
endfunction()

# helmward_shuffled_suite(<target> [FILTER filter] [LABELS labels...] [ENVIRONMENT variables...])
# The CTest entry "<target> (shuffled)": the GoogleTest executable whole (or its tests that the filter names) in one
# process, its tests in a shuffled order, through tests/support/shuffled-suite.sh, which prints the order's seed
# (HELMWARD_SHUFFLE_SEED pins it). The suite-by-suite entries run each test suite in a process of its own, so a test
# that passes only alone, or only after the tests before it, fails here instead of going unseen. It runs in the
# target's binary folder with TZ=UTC and HELMWARD_LOOPBACK_ONLY=1 besides the ENVIRONMENT given, labelled "shuffled"
# and LABELS; it shows as skipped when every test it ran skipped (HELMWARD_SKIPPED_EXIT_STATUS).
function(helmward_shuffled_suite target)
  cmake_parse_arguments(ARG "" "FILTER" "LABELS;ENVIRONMENT" ${ARGN})
  set(options)
  if(ARG_FILTER)
    set(options "--gtest_filter=${ARG_FILTER}")
  endif()
  set(test "${target} (shuffled)")
  add_test(NAME "${test}"
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/shuffled-suite.sh $<TARGET_FILE:${target}> ${options}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_property(TEST "${test}" PROPERTY ENVIRONMENT TZ=UTC HELMWARD_LOOPBACK_ONLY=1 ${ARG_ENVIRONMENT})
  set_property(TEST "${test}" PROPERTY LABELS shuffled ${ARG_LABELS})
  set_property(TEST "${test}" PROPERTY SKIP_RETURN_CODE ${HELMWARD_SKIPPED_EXIT_STATUS})
endfunction()

# helmward_fuzz_target(<name> SOURCE file.cpp CORPUS dir [LIBS libs...])
# The source defines LLVMFuzzerTestOneInput. With HELMWARD_FUZZ (clang) it links libFuzzer; otherwise it links a
# small driver that replays every file of the corpus, and CTest runs that replay under the sanitizers.
function(helmward_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCE})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  if(HELMWARD_FUZZ)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(fuzz_${name} PRIVATE helmward_fuzz_replay)
  endif()
  if(HELMWARD_TESTS)
    # In a temporary folder of its own, which the replay must leave empty.
    add_test(NAME fuzz_${name}_corpus
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/leaves-nothing-behind.sh $<TARGET_FILE:fuzz_${name}>
              ${ARG_CORPUS})
  endif()
endfunction()

# helmward_precompiled_anchors() and helmward_precompiled(<target> LIBRARY|TEST)
# With HELMWARD_PCH (the sanitizer builds' default), the headers below are precompiled once by an anchor target made
# here, at the top, with only the flags every target has, and every library (LIBRARY) or test executable (TEST)
# reuses that one header instead of parsing them again for each source. A target may add definitions and include
# folders of its own; a compile option of its own that changes the language would need a header of its own.
# The standard headers most sources read, and the JSON library's (which a UI source otherwise spends about a third
# of its compile on); a header listed here is read by every source of those targets, so one that only a few need
# costs more than it saves.
set(HELMWARD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <limits> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <vector>
  <nlohmann/json.hpp>)
set(HELMWARD_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h> <filesystem> <fstream> <sstream> <thread>)

function(helmward_precompiled_anchors)
  if(NOT HELMWARD_PCH)
    return()
  endif()
  set(anchor_source ${PROJECT_BINARY_DIR}/precompiled/anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor_source} CONTENT "// The anchor of a precompiled header: compiles to nothing.\n")
  add_library(helmward_pch_library OBJECT ${anchor_source})
  target_precompile_headers(helmward_pch_library PRIVATE ${HELMWARD_PCH_HEADERS})
  set(anchors helmward_pch_library)
  if(HELMWARD_TESTS)
    add_library(helmward_pch_test OBJECT ${anchor_source})
    target_precompile_headers(helmward_pch_test PRIVATE ${HELMWARD_PCH_HEADERS} ${HELMWARD_PCH_TEST_HEADERS})
    target_link_libraries(helmward_pch_test PRIVATE GTest::gmock GTest::gtest)
    list(APPEND anchors helmward_pch_test)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # No time stamp in the header, so that ccache can reuse what it compiled against it.
    foreach(anchor ${anchors})
      target_compile_options(${anchor} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endforeach()
  endif()
endfunction()

function(helmward_precompiled target kind)
  if(NOT HELMWARD_PCH)
    return()
  endif()
  if(kind STREQUAL "LIBRARY")
    target_precompile_headers(${target} REUSE_FROM helmward_pch_library)
  elseif(kind STREQUAL "TEST")
    if(NOT TARGET helmward_pch_test)
      message(FATAL_ERROR "helmward_precompiled(${target} TEST) in a build without tests")
    endif()
    target_precompile_headers(${target} REUSE_FROM helmward_pch_test)
  else()
    message(FATAL_ERROR "helmward_precompiled(<target> LIBRARY|TEST), not ${kind}")
  endif()
endfunction()
