# Checks that the program's toasts all go through the toast queue of app/ShellState.h (ShowShellToast for the start's
# and the services' messages, ShowReplyToast for the replies to what the user did): the queue gives the start's
# messages their turn and puts back one that a reply cut short, and a toast posted past it takes the toast from them
# unseen. The toolkit's ShowToast (ui/uiToast.h) may be named only in ui/ itself, in the queue's own source
# (app/ShellState.cpp) and in the folders before ui; the folders after it (app, traffic, net, overlays, panels/...,
# program) call the queue. Tests, benchmarks and tools make root packs of their own and may post to them. Run as a
# script:
#
#   cmake -DROOT=<checkout> -DFOLDERS=platform,base,chart,... -P cmake/CheckToastCalls.cmake
#
# A use is the name ShowToast as a whole word outside a // comment (a call, or the function taken as a value). Every
# breach is listed; any breach fails the run. Files are found as for the include-layering check (SourceChecks.cmake).
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -DFOLDERS=platform,base,... -P CheckToastCalls.cmake")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(queue_source "app/ShellState.cpp")
# The folders after ui, whose code calls the queue.
set(after_ui "")
set(seen_ui FALSE)
foreach(folder ${FOLDERS})
  if(seen_ui)
    list(APPEND after_ui ${folder})
  elseif(folder STREQUAL "ui")
    set(seen_ui TRUE)
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/SourceChecks.cmake)
helmward_code_files(files "${ROOT}" "${after_ui}")

set(breaches "")
set(read 0)
foreach(file ${files})
  if(file STREQUAL queue_source OR file MATCHES "^(tests|bench|tools)/")
    continue()
  endif()
  math(EXPR read "${read} + 1")
  file(STRINGS "${ROOT}/${file}" named REGEX "ShowToast")
  if(NOT named)
    continue()
  endif()
  # Every line in turn. What would join or split a CMake list's items (a semicolon, a bracket, a backslash) is read
  # as another sign, which the name's pattern does not look at.
  file(READ "${ROOT}/${file}" content)
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\n" ";" all_lines "${content}")
  set(number 0)
  foreach(line IN LISTS all_lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "(^|[^A-Za-z0-9_])ShowToast([^A-Za-z0-9_]|$)")
      list(APPEND breaches "${file}:${number}: names the toolkit's ShowToast: the program's toasts go through the \
toast queue (ShowShellToast or ShowReplyToast, app/ShellState.h)")
    endif()
  endforeach()
endforeach()

helmward_fail_on_breaches("${breaches}" "use(s) above of the toolkit's ShowToast pass the toast queue by")
message(STATUS "Toast calls: ${read} files of the folders after ui name no ShowToast of the toolkit (the queue, "
               "${queue_source}, does)")
