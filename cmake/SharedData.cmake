# The public data the build reads from outside the checkout, settled before anything else is configured so that a
# checkout without it stops at once with what is missing and where to get it (README.md, "Set up and run").
#
#   HELMWARD_S52_DAI      the S-52 presentation library in DAI form, PresLib_e4.0.0.dai (required): the build makes
#                         the program's built-in presentation library from it, and the cell compiler reads its
#                         look-up tables.
#   HELMWARD_CHART1_S57   the folder of the ECDIS Chart 1 S-57 cells (optional): the test build compiles them into
#                         charts/chart1/ for the tests, sessions and pictures that need real charts; without them
#                         those are left out.
#
# Both are published by the IHO with the S-52 Presentation Library, Edition 4.0. Their usual place is the shared data
# folder beside the checkout, ../shared/data/ (s52/PresLib_e4.0.0.dai, enc/ECDIS_Chart_1/*.000); a checkout one
# folder deeper (a git worktree under a folder of worktrees) finds it one level further up.
#
# Included by the top CMakeLists.txt before project(), so only what CMake knows before the compilers are looked at
# is used here.

get_filename_component(helmward_shared_data "${CMAKE_CURRENT_SOURCE_DIR}/../shared/data" ABSOLUTE)
if(NOT EXISTS "${helmward_shared_data}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/../../shared/data")
  get_filename_component(helmward_shared_data "${CMAKE_CURRENT_SOURCE_DIR}/../../shared/data" ABSOLUTE)
endif()

set(HELMWARD_S52_DAI "${helmward_shared_data}/s52/PresLib_e4.0.0.dai"
    CACHE FILEPATH "The S-52 presentation library in DAI form (PresLib_e4.0.0.dai), read at build time")
if(NOT EXISTS "${HELMWARD_S52_DAI}" OR IS_DIRECTORY "${HELMWARD_S52_DAI}")
  message(FATAL_ERROR
    "Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai.\n"
    "Looked for: ${HELMWARD_S52_DAI}\n"
    "What it is: the IHO's ECDIS presentation library (colours, symbols, line styles, patterns and look-up tables) in "
    "its published text exchange form. The build makes the program's built-in presentation library from it and "
    "cannot go on without it.\n"
    "Where to get it: the IHO (International Hydrographic Organization, iho.int) publishes it among the digital files "
    "of S-52 Annex A, Presentation Library Edition 4.0.\n"
    "To fix: put it at ${helmward_shared_data}/s52/PresLib_e4.0.0.dai (the shared data folder beside the checkout), "
    "or configure with -DHELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai (scripts/helmward.sh passes "
    "HELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai from the environment).")
endif()

set(HELMWARD_CHART1_S57 "${helmward_shared_data}/enc/ECDIS_Chart_1"
    CACHE PATH "The folder of the ECDIS Chart 1 S-57 cells (*.000), read by the test build")
file(GLOB helmward_chart1_found "${HELMWARD_CHART1_S57}/*.000")
if(helmward_chart1_found)
  set(HELMWARD_CHART1_FOUND ON)
else()
  set(HELMWARD_CHART1_FOUND OFF)
  # The tests are on unless the cache already says otherwise (the option itself is declared after project()).
  if(NOT DEFINED HELMWARD_TESTS OR HELMWARD_TESTS)
    message(WARNING
      "Not found: the ECDIS Chart 1 test cells (S-57 files *.000) in ${HELMWARD_CHART1_S57}.\n"
      "What they are: six S-57 cells of a fictitious coast that show every S-52 symbol; the IHO publishes them with "
      "S-52 Presentation Library Edition 4.0 (iho.int).\n"
      "Without them the test build leaves out everything that needs real charts: the Chart 1 renders and pictures, "
      "the cell compiler's suite, the overlay scenes, and the program's sessions under Xvfb that run on a chart.\n"
      "To include them: put the cells into ${helmward_shared_data}/enc/ECDIS_Chart_1/, or configure with "
      "-DHELMWARD_CHART1_S57=/folder/of/the/cells (scripts/helmward.sh passes HELMWARD_SAMPLE_S57 from the "
      "environment).")
  endif()
endif()
unset(helmward_chart1_found)
