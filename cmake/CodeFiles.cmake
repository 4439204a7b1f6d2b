# helmward_code_files(<out-var> <checkout> <folders>)
# The files of the checkout that hold code, as paths from its top, sorted: the headers and sources (.h, .hpp, .cpp,
# .cc and configured .in files) of tests/, bench/, tools/ and the source folders that exist. Folders named "data"
# hold fixtures, not code, and are left out. For the checks that read every #include (CheckIncludes.cmake,
# CheckWindowSystemIncludes.cmake), run as scripts.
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
