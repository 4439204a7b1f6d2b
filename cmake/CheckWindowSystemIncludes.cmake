# Checks that the X Window System's headers come in through platform/XWindowSystem.h only. Xlib names plain words
# as macros (None, True, Bool, Status ...), which break the names of any header read after it, and in a unity batch
# those of the sources after it; that header undoes them. Run as a script:
#
#   cmake -DROOT=<checkout> -DFOLDERS=platform,base,chart,... -P cmake/CheckWindowSystemIncludes.cmake
#
# The headers it guards: those under X11/, SDL's window-system header (SDL_syswm.h) and the other libraries' headers
# that bring Xlib in (cairo-xlib*.h, GL/glx.h). Outside platform/XWindowSystem.h a file may include them only as a
# small client that uses Xlib alone (such as bench/app/bare/BareXClient.cpp): a source (.cpp, .cc) whose every other
# include is a header of the C and C++ standard libraries or of POSIX. Every breach is listed; any breach fails the
# run. Files are found as for the include-layering check (SourceChecks.cmake).
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -DFOLDERS=platform,base,... -P CheckWindowSystemIncludes.cmake")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(one_header "platform/XWindowSystem.h")
set(window_system_regex "^X11/|(^|/)SDL_syswm\\.h$|(^|/)cairo-xlib[^/]*\\.h$|^GL/glx\\.h$")
# The headers of the C and C++ standard libraries and of POSIX (with Linux's own system headers): a client that
# includes only these besides Xlib has nothing for Xlib's macros to break.
set(standard_c_headers
  assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg stdatomic
  stdbool stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar wchar wctype
  aio cpio dirent dlfcn fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen monetary mqueue ndbm netdb nl_types
  poll pthread pwd regex sched search semaphore spawn strings syslog tar termios ulimit unistd utime utmpx wordexp)
list(JOIN standard_c_headers "|" standard_c_alternatives)
set(standard_regex "^[a-z_0-9]+$|^(${standard_c_alternatives})\\.h$|^(sys|arpa|net|netinet|linux)/[a-z_0-9/]+\\.h$")

include(${CMAKE_CURRENT_LIST_DIR}/SourceChecks.cmake)
helmward_code_files(files "${ROOT}" "${FOLDERS}")

set(breaches "")
set(clients 0)
foreach(file ${files})
  if(file STREQUAL one_header)
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  if(NOT lines MATCHES "X11/|SDL_syswm|cairo-xlib|GL/glx")
    continue()
  endif()
  # Every include of the file in turn, with its line number (the lines read above are only the includes).
  file(STRINGS "${ROOT}/${file}" all_lines)
  set(number 0)
  set(guarded "")
  set(other "")
  foreach(line IN LISTS all_lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "<")
      set(shown "<${name}>")
    else()
      set(shown "\"${name}\"")
    endif()
    if(name MATCHES "${window_system_regex}")
      list(APPEND guarded "${number}|${shown}")
    elseif(other STREQUAL "" AND (CMAKE_MATCH_1 STREQUAL "\"" OR NOT name MATCHES "${standard_regex}"))
      set(other "${shown} at line ${number}")
    endif()
  endforeach()
  if(NOT file MATCHES "\\.(cpp|cc)$")
    set(why "in a header, which other files include")
  elseif(NOT other STREQUAL "")
    set(why "beside ${other}")
  else()
    math(EXPR clients "${clients} + 1")
    continue()
  endif()
  foreach(entry ${guarded})
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" ignored "${entry}")
    string(CONCAT breach "${file}:${CMAKE_MATCH_1}: includes ${CMAKE_MATCH_2} ${why}: "
                         "the X headers come in through \"${one_header}\" only")
    list(APPEND breaches "${breach}")
  endforeach()
endforeach()

helmward_fail_on_breaches("${breaches}" "include(s) above bring the X Window System's headers in beside other \
headers; ${one_header} brings them in and undoes their macros")
list(LENGTH files count)
message(STATUS "Window-system includes: no X header beside other headers in ${count} files (${one_header} brings "
               "them in; ${clients} small client(s) use Xlib alone)")
