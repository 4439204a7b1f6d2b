#!/usr/bin/env bash
# Screenshots of a current route with a waypoint astern, from the release program on a virtual X server of its own
# over the compiled ECDIS Chart 1 cells: tools/nmea-replay/overlays.nmea (the own ship's GPS steaming north at 10 kn)
# served by the replay tool on a loopback port to the network position source, and a local route list file written
# by helmward_route_astern (tools/nmea-replay/MakeRouteAstern.cpp) with two routes over the same four waypoints, the
# first of them 800 m astern of her first fix. Each route is made current in its own run of the program, at 1:25,000
# so that the waypoints carry their labels with the arrival times.
#
#   tools/screenshot/route-shots.sh [build folder] [output folder]
#
# The build folder (default build/) must hold the program, the replay tool, the route-list writer, the screenshot
# tool, the screen-size and sample-view tools and the cell compiler; the output folder (default
# <build folder>/route-shots) receives:
#   route-north.png  "北行航线", sailed along its first leg: the waypoint astern (起点) reads "---" on its label; the
#                    next one (一号点) arrives when "当前航线"'s TTG runs out; the last label's time is the block's ETA,
#                    later than the next waypoint's;
#   route-south.png  "南行航线", the same waypoints reversed: the own ship steers north on a leg that runs south, so
#                    TTG, ETA and every label's time read "---".
# HELMWARD_SHOT_SECONDS (default 12) is the wait after the chart has centred on the own ship. Everything runs in a
# temporary folder; exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/route-shots}")
seconds=${HELMWARD_SHOT_SECONDS:-12}
width=1920
height=1080
scale=25000

session_name="route-shots.sh"
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
route_writer=$build/tools/nmea-replay/helmward_route_astern
session_tools "$build" "" "$route_writer"
session_commands "" Xvfb sqlite3
session_begin

run_route() {
    local shot=$1 route=$2
    session_prepare "$work/$shot" -5.067 15.070 "$scale"
    session_route_list "$route_writer"
    # The replay held until the chart is drawn; the local route current from the start.
    session_start "('RouteName','$route'),('RouteLocation','1')" --loop "$root/tools/nmea-replay/overlays.nmea"
    # The first fix centres the chart on the own ship; her progress along the route follows with each fix.
    session_release
    sleep "$seconds"
    session_shoot "$output/$shot.png"
    session_end_program
}

run_route route-north 北行航线
run_route route-south 南行航线
