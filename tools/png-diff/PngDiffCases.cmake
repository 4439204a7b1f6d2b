# The picture comparison tool on pictures of the repository: a picture against itself (equal, status 0), against
# another of its size (differing, status 1, with a difference picture written), against a missing file and a
# picture of another size (status 2), and its output and difference picture checked.
#
#   cmake -DDIFF=<helmward_png_diff> -DA=<a.png> -DB=<b.png> -DSMALL=<png of another size> -DOUT=<folder>
#         -P PngDiffCases.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(expect_run expected_status expected_output)
  execute_process(COMMAND ${DIFF} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(last_output "${output}" PARENT_SCOPE)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${DIFF} ${ARGN}: status ${status}, expected ${expected_status}: ${output} ${errors}")
  endif()
  if(NOT "${output}${errors}" MATCHES "${expected_output}")
    message(FATAL_ERROR "${DIFF} ${ARGN}: printed '${output}${errors}', expected to match '${expected_output}'")
  endif()
endfunction()

expect_run(0 "^0 of 4096 pixels differ \\(0\\.0000 %\\), largest channel difference 0\n$" ${A} ${A} ${OUT}/same.png)
expect_run(1 "^[1-9][0-9]* of 4096 pixels differ .*, within [0-9]+,[0-9]+ to [0-9]+,[0-9]+\n$" ${A} ${B}
           ${OUT}/differ.png)
string(REGEX MATCH "^[0-9]+" differing "${last_output}")
expect_run(1 "of 4096 pixels differ" ${B} ${A})
expect_run(2 "cannot read" ${A} ${OUT}/missing.png)
expect_run(2 "sizes differ: 64x64 and" ${A} ${SMALL})
expect_run(2 "usage" ${A})

# The difference picture of equal pictures is the first faded (no channel below 204, so never red); that of differing
# pictures is the same but for the differing pixels, red: the two differ in exactly those pixels.
expect_run(1 "^${differing} of 4096 pixels differ .*largest channel difference 2[0-9][0-9]" ${OUT}/same.png
           ${OUT}/differ.png)
