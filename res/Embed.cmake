# helmward_embed_resources(<output.cpp> NAMESPACE <ns> FUNCTION <fn> [RESOURCES <name> <type> <file> ...])
# Generates a source that defines std::span<const Velkor::EmbeddedResource> <ns>::<fn>() holding the files' bytes
# under their names and types (platform/Resources.h). The source is regenerated when a file changes.
function(helmward_embed_resources output)
  cmake_parse_arguments(ARG "" "NAMESPACE;FUNCTION" "RESOURCES" ${ARGN})
  list(LENGTH ARG_RESOURCES count)
  math(EXPR remainder "${count} % 3")
  if(NOT remainder EQUAL 0)
    message(FATAL_ERROR "helmward_embed_resources: RESOURCES takes triples of name, type and file")
  endif()
  set(files)
  set(index 2)
  while(index LESS count)
    list(GET ARG_RESOURCES ${index} file)
    list(APPEND files ${file})
    math(EXPR index "${index} + 3")
  endwhile()
  add_custom_command(
    OUTPUT ${output}
    COMMAND helmward_embed ${output} ${ARG_NAMESPACE} ${ARG_FUNCTION} ${ARG_RESOURCES}
    DEPENDS helmward_embed ${files}
    COMMENT "Embedding resources into ${output}"
    VERBATIM)
endfunction()
