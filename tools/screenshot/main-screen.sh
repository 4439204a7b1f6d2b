#!/usr/bin/env bash
# Draws the README's picture of the main screen: the release program on a virtual X server of its own, over the
# compiled ECDIS Chart 1 cells, with tools/nmea-replay/overlays.nmea (the own ship steaming north, two AIS targets
# and an AIS aid) served by the replay tool on a loopback port to the network position source.
#
#   tools/screenshot/main-screen.sh [build folder] [output.png]
#
# The build folder (default build/, as scripts/helmward.sh run builds it) must hold the program, the replay tool,
# the screenshot tool, the screen-size and sample-view tools and the cell compiler. The output defaults to
# docs/images/main-screen.png. Everything runs in a temporary folder (a hard link to the program or a copy, whose
# working folder is made beside it, and a runtime folder of its own for the single-instance lock), so the build
# folder's own working folder and a running copy of the program are left alone. The replay is held until the
# program reports the chart drawn at the stored view, so that the own ship's first fix centres the chart on her;
# the traffic then runs for HELMWARD_SHOT_SECONDS (default 15) before the screenshot. HELMWARD_SHOT_WIDTH and
# HELMWARD_SHOT_HEIGHT (default 1920x1080) and HELMWARD_SHOT_SCALE (default 40000) change the screen and the chart
# scale. Exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/images/main-screen.png}")
seconds=${HELMWARD_SHOT_SECONDS:-15}
width=${HELMWARD_SHOT_WIDTH:-1920}
height=${HELMWARD_SHOT_HEIGHT:-1080}
scale=${HELMWARD_SHOT_SCALE:-40000}

session_name=main-screen.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" " (scripts/helmward.sh run builds build/)"
session_commands " (scripts/helmward.sh deps installs it)" Xvfb sqlite3
session_begin

# The program's working folder: the compiled Chart 1 cells, the screen size, the agreement taken, the network
# source on the replay's port and the chart at the middle of the Chart 1 panels at the scale asked. The replay on a
# free loopback port, held (stopped) until the chart is drawn.
session_prepare "$work" -5.067 15.075 "$scale"
session_start "('Length','1500'),('Width','250'),('Left','125'),('Trail','750'),('Manual','1')" \
    --loop "$root/tools/nmea-replay/overlays.nmea"
echo "Chart drawn: $first_chart"
# The first fix centres the chart on the own ship: a chart at another centre.
session_release
echo "Centred on the own ship: $centred_chart"
sleep "$seconds"
session_shoot "$output"
session_end_program
