# The scene without layers is the plain chart render of the same view, byte for byte: renders the scene "no-layers"
# and the same view with helmward_chart_render (the cell and size of OverlayScene's defaults), and compares the PNGs.
#
#   cmake -DSCENE=<overlay_scene> -DRENDER=<helmward_chart_render> -DCHARTS=<chart folder> -DOUT=<folder>
#         -P SameAsChartRender.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SCENE} ${CHARTS} ${OUT} no-layers RESULT_VARIABLE scene_result)
execute_process(COMMAND ${RENDER} ${CHARTS} ${OUT}/plain.png --cell AA4C1XMS --size 900x700 --category all
                RESULT_VARIABLE render_result)
if(NOT scene_result EQUAL 0 OR NOT render_result EQUAL 0)
  message(FATAL_ERROR "a render failed: scene ${scene_result}, chart render ${render_result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/no-layers.png ${OUT}/plain.png
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the scene without layers differs from the plain chart render: ${OUT}")
endif()
