# Checks that every file includes, itself or through the project headers it includes, the headers that the sanitizer
# builds would otherwise lend it: their precompiled headers (HELMWARD_PCH_TEST_HEADERS and the JSON library,
# cmake/Helmward.cmake) come before every source of the tests, benchmarks and libraries, and a unity batch puts the
# sources before it there too. A source that uses GoogleTest, GoogleMock, the JSON library, std::thread,
# std::filesystem, file streams or string streams without including them compiles there, and fails in a build without
# them (the program's own, or the release build with the tests of docs/benchmarks.md). What the check reads as a use
# (a test macro, a name of those libraries) is listed below; the precompiled headers' other standard headers are left
# out, as the standard library's own headers bring most of them in anyway. Run as a script:
#
#   cmake -DROOT=<checkout> -DFOLDERS=platform,base,chart,... -P cmake/CheckLentIncludes.cmake
#
# Every breach is listed; any breach fails the run. Files are found as for the include-layering check
# (SourceChecks.cmake); a project header is named from the top of the checkout (or, failing that, from its includer's
# folder).
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -DFOLDERS=platform,base,... -P CheckLentIncludes.cmake")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

# Each lent header: the headers that provide it (the first is the one to include), what it is called in a message and
# the uses that need it.
set(lent gtest gmock json thread filesystem fstream sstream)
set(gtest_headers gtest/gtest.h gmock/gmock.h)
set(gtest_name GoogleTest)
string(CONCAT gtest_uses
  "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|GTEST_SKIP|SCOPED_TRACE|ADD_FAILURE)[ \t]*\\("
  "|(^|[^A-Za-z0-9_])(EXPECT|ASSERT)_(TRUE|FALSE|EQ|NE|LT|LE|GT|GE|NEAR|STREQ|STRNE|DOUBLE_EQ|FLOAT_EQ|THROW|NO_THROW"
  "|ANY_THROW|DEATH|EXIT|NO_FATAL_FAILURE)[ \t]*\\("
  "|testing::(Test|TestWithParam|InitGoogleTest|UnitTest)[^A-Za-z0-9_]")
set(gmock_headers gmock/gmock.h)
set(gmock_name GoogleMock)
string(CONCAT gmock_uses
  "(^|[^A-Za-z0-9_])(EXPECT_THAT|ASSERT_THAT|MOCK_METHOD|EXPECT_CALL|ON_CALL)[ \t]*\\("
  "|testing::(ElementsAre|ElementsAreArray|UnorderedElementsAre|UnorderedElementsAreArray|HasSubstr|StartsWith"
  "|EndsWith|ContainsRegex|MatchesRegex|Contains|Each|SizeIs|IsEmpty|AllOf|AnyOf|Not|Pair|Field|Property|Pointwise"
  "|Optional|FieldsAre|NiceMock|StrictMock|Return|_)[^A-Za-z0-9_]")
set(json_headers nlohmann/json.hpp nlohmann/json_fwd.hpp)
set(json_name "the JSON library")
set(json_uses "nlohmann::")
set(thread_headers thread)
set(thread_name std::thread)
set(thread_uses "std::(thread|this_thread|jthread)[^A-Za-z0-9_]")
set(filesystem_headers filesystem)
set(filesystem_name std::filesystem)
set(filesystem_uses "std::filesystem[^A-Za-z0-9_]")
set(fstream_headers fstream)
set(fstream_name "file streams")
set(fstream_uses "std::(ifstream|ofstream|fstream)[^A-Za-z0-9_]")
set(sstream_headers sstream)
set(sstream_name "string streams")
set(sstream_uses "std::(istringstream|ostringstream|stringstream)[^A-Za-z0-9_]")

include(${CMAKE_CURRENT_LIST_DIR}/SourceChecks.cmake)
helmward_code_files(files "${ROOT}" "${FOLDERS}")

# The includes of a file, read once: project headers (as paths from the top) and the others (as named).
function(read_includes file)
  if(DEFINED read_${file})
    return()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(project "")
  set(other "")
  get_filename_component(folder "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(EXISTS "${ROOT}/${CMAKE_MATCH_1}")
        list(APPEND project "${CMAKE_MATCH_1}")
      elseif(NOT folder STREQUAL "" AND EXISTS "${ROOT}/${folder}/${CMAKE_MATCH_1}")
        list(APPEND project "${folder}/${CMAKE_MATCH_1}")
      else()
        list(APPEND other "${CMAKE_MATCH_1}")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND other "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(read_${file} TRUE PARENT_SCOPE)
  set(project_${file} "${project}" PARENT_SCOPE)
  set(other_${file} "${other}" PARENT_SCOPE)
endfunction()

# The words of those uses, to read only the lines that may hold one.
string(CONCAT any_use "TEST|EXPECT_|ASSERT_|GTEST_SKIP|SCOPED_TRACE|ADD_FAILURE|MOCK_METHOD|ON_CALL|testing::"
                     "|nlohmann::|std::thread|std::this_thread|std::jthread|std::filesystem|fstream|stringstream")

# The lent headers a line uses (not in comments or string literals).
function(uses_of line out)
  string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" line "${line}")
  string(REGEX REPLACE "//.*$" "" line "${line}")
  set(found "")
  foreach(header ${lent})
    if(line MATCHES "${${header}_uses}")
      list(APPEND found ${header})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(breaches "")
foreach(file ${files})
  # What the file uses: only the lines that may name a lent header are read.
  file(STRINGS "${ROOT}/${file}" lines REGEX "${any_use}")
  set(needed "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#")
      uses_of("${line}" found)
      list(APPEND needed ${found})
    endif()
  endforeach()
  if(NOT needed)
    continue()
  endif()
  list(REMOVE_DUPLICATES needed)
  # Every header the file reaches through its own includes and those of the project headers they name.
  set(reached "")
  set(visited "")
  set(pending "${file}")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST visited)
      continue()
    endif()
    list(APPEND visited "${current}")
    read_includes("${current}")
    list(APPEND reached ${other_${current}})
    list(APPEND pending ${project_${current}})
  endwhile()
  foreach(header ${needed})
    set(found FALSE)
    foreach(provider ${${header}_headers})
      if(provider IN_LIST reached)
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      # The line of the first use, for the message.
      file(STRINGS "${ROOT}/${file}" all_lines)
      set(number 0)
      foreach(line IN LISTS all_lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#" AND line MATCHES "${${header}_uses}")
          uses_of("${line}" found)
          if(header IN_LIST found)
            break()
          endif()
        endif()
      endforeach()
      list(GET ${header}_headers 0 include)
      string(CONCAT breach "${file}:${number}: uses ${${header}_name} without including <${include}> "
                           "(only the sanitizer builds' precompiled header or batch lends it)")
      list(APPEND breaches "${breach}")
    endif()
  endforeach()
endforeach()

helmward_fail_on_breaches("${breaches}" "use(s) above compile only after the precompiled header or in their batch")
list(LENGTH files count)
message(STATUS "Lent includes: each of ${count} files includes the precompiled headers' libraries it uses")
