# Checks that every #include of a project header keeps the layering: a source folder includes only itself and the
# folders before it in the order of the top CMakeLists.txt. Run as a script:
#
#   cmake -DROOT=<checkout> -DFOLDERS=platform,base,chart,... -P cmake/CheckIncludes.cmake
#
# A project header is one named from the top of the checkout ("chart/ZNCFile.h", "tests/support/TempDir.h"). What
# each place may include:
#   <folder>/...            the folder itself and the folders before it
#   tests/<folder>/...      the same source folders, tests/<folder> and the test folders of the folders before it,
#                           and tests/support
#   tests/support/...       every source folder and tests/support (each suite links what its support code needs)
#   tests/fuzz/...          every source folder and every test folder
#   tests/tools/..., tools/...  the folders before app, tools/ and tests/support (the fixture writers and recording
#                           painters that build tools link); the tests also tests/tools
#   bench/<folder>/...      the source folders up to the folder, bench/<folder>, tests/support and the test folders
#                           of the folders up to it
#   tests and benchmarks may also include tools/ (build tools and fixture writers that make their data)
# Folders named "data" hold fixtures, not code, and are not read. Every breach is listed; any breach fails the run.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -DFOLDERS=platform,base,... -P CheckIncludes.cmake")
endif()
# The folders may come separated by commas, which survive command lines that split lists.
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

# Rank of each source folder; app's rank bounds what the tools may include.
set(rank 0)
foreach(folder ${FOLDERS})
  set(rank_${folder} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
if(DEFINED rank_app)
  set(tools_limit ${rank_app})
else()
  set(tools_limit ${rank})
endif()

# The source folder that a path inside the checkout starts with (the longest, so "panels/main" before "panels"),
# or empty.
function(source_folder_of path out)
  set(found "")
  foreach(folder ${FOLDERS})
    string(LENGTH "${folder}" length)
    string(LENGTH "${found}" foundLength)
    if(path MATCHES "^${folder}/" AND length GREATER foundLength)
      set(found "${folder}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# True when the file at `from` may include the project header `target`.
function(may_include from target out)
  set(${out} FALSE PARENT_SCOPE)
  source_folder_of("${target}" targetFolder)
  if(from MATCHES "^(tests|bench)/")
    string(REGEX REPLACE "^(tests|bench)/" "" inner "${from}")
    string(REGEX REPLACE "^(tests|bench)/.*" "\\1" area "${from}")
  else()
    set(area "")
    set(inner "${from}")
  endif()
  if(target MATCHES "^tests/")
    string(REGEX REPLACE "^tests/" "" targetInner "${target}")
    source_folder_of("${targetInner}" targetTestFolder)
  endif()

  if(area STREQUAL "" AND from MATCHES "^tools/")
    if(target MATCHES "^(tools|tests/support)/"
       OR (NOT targetFolder STREQUAL "" AND rank_${targetFolder} LESS tools_limit))
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(area STREQUAL "")
    source_folder_of("${from}" fromFolder)
    if(NOT fromFolder STREQUAL "" AND NOT targetFolder STREQUAL ""
       AND NOT rank_${targetFolder} GREATER rank_${fromFolder})
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()

  # Tests and benchmarks.
  if(target MATCHES "^(tests/support|tools)/")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(area STREQUAL "tests" AND inner MATCHES "^support/")
    if(NOT targetFolder STREQUAL "")
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(area STREQUAL "tests" AND inner MATCHES "^fuzz/")
    if(NOT targetFolder STREQUAL "" OR target MATCHES "^tests/")
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(area STREQUAL "tests" AND inner MATCHES "^tools/")
    if(target MATCHES "^(tools|tests/tools)/" OR (NOT targetFolder STREQUAL "" AND rank_${targetFolder} LESS tools_limit))
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  source_folder_of("${inner}" fromFolder)
  if(fromFolder STREQUAL "")
    return()
  endif()
  if(NOT targetFolder STREQUAL "" AND NOT rank_${targetFolder} GREATER rank_${fromFolder})
    set(${out} TRUE PARENT_SCOPE)
  elseif(target MATCHES "^tests/" AND NOT targetTestFolder STREQUAL ""
         AND NOT rank_${targetTestFolder} GREATER rank_${fromFolder})
    set(${out} TRUE PARENT_SCOPE)
  elseif(area STREQUAL "bench" AND target MATCHES "^bench/${fromFolder}/")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The places that hold code: the source folders that exist, tests, bench and tools.
include(${CMAKE_CURRENT_LIST_DIR}/SourceChecks.cmake)
helmward_code_files(files "${ROOT}" "${FOLDERS}")

# The first path component of a header that names a project place.
set(project_roots tests bench tools)
foreach(folder ${FOLDERS})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND project_roots ${top})
endforeach()
list(REMOVE_DUPLICATES project_roots)

set(breaches "")
set(checked 0)
foreach(file ${files})
  file(STRINGS "${ROOT}/${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "/.*" "" top "${target}")
    if(NOT target MATCHES "/" OR NOT top IN_LIST project_roots)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    may_include("${file}" "${target}" allowed)
    if(NOT allowed)
      list(APPEND breaches "${file}:${number}: includes \"${target}\"")
    endif()
  endforeach()
endforeach()

list(LENGTH files fileCount)
helmward_fail_on_breaches("${breaches}" "include(s) above break the folder order: ${FOLDERS}")
message(STATUS "Include layering: ${checked} project includes in ${fileCount} files keep the folder order")
