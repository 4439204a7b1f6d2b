# What the checks that read the sources share (CheckIncludes.cmake, CheckWindowSystemIncludes.cmake,
# CheckLentIncludes.cmake, run as scripts).

# helmward_code_files(<out-var> <checkout> <folders>)
# The files of the checkout that hold code, as paths from its top, sorted: the headers and sources (.h, .hpp, .cpp,
# .cc and configured .in files) of tests/, bench/, tools/ and the source folders that exist. Folders named "data"
# hold fixtures, not code, and are left out.
function(helmward_code_files out checkout folders)
  set(roots tests bench tools)
  foreach(folder ${folders})
    if(IS_DIRECTORY "${checkout}/${folder}")
      list(APPEND roots ${folder})
    endif()
  endforeach()
  set(files "")
  foreach(root ${roots})
    if(IS_DIRECTORY "${checkout}/${root}")
      file(GLOB_RECURSE found RELATIVE "${checkout}"
           "${checkout}/${root}/*.h" "${checkout}/${root}/*.hpp" "${checkout}/${root}/*.cpp"
           "${checkout}/${root}/*.cc" "${checkout}/${root}/*.in")
      list(APPEND files ${found})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(FILTER files EXCLUDE REGEX "(^|/)data/")
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# helmward_fail_on_breaches(<breaches> <what>)
# Prints each breach of the list (a line "<file>:<line>: ...") and fails the run saying how many there were and
# <what> they do; nothing when the list is empty.
function(helmward_fail_on_breaches breaches what)
  if(breaches)
    foreach(breach ${breaches})
      message("${breach}")
    endforeach()
    list(LENGTH breaches count)
    message(FATAL_ERROR "${count} ${what}")
  endif()
endfunction()
