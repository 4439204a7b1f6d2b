#!/usr/bin/env bash
# Screenshots of an own GPS that leaves its speed or course fields empty, stops giving her position or gives it
# rarely, from the release program on a virtual X server of its own over the compiled ECDIS Chart 1 cells. Each of
# the recordings tools/nmea-replay/own-motion-*.nmea (the own GPS steaming north at 10 kn: an RMC then a VTG each
# second; an RMC, GGA and VTG each second until 20 s and the VTG alone after, nothing after, or a lost fix with the
# VTG going on after; or a GGA each second and an RMC every fifth; a ship 1.5 nm dead ahead steering 180 at 10 kn with her course) is served by the replay tool on a loopback
# port to the network position source, the chart at the middle of the Chart 1 panels at 1:40,000. The ship is picked
# with a click (xdotool) once the chart has centred on the own ship, so that her card shows.
#
#   tools/screenshot/own-motion-shots.sh [build folder] [output folder]
#
# The build folder (default build/) must hold what docking-shots.sh needs; the output folder (default
# <build folder>/own-motion-shots) receives:
#   own-motion-no-speed-30s.png      30 s after the replay began: "SOG 10.0 kn", the card's CPA and TCPA, the ship in
#                                    the danger colour (under the own vector);
#   own-motion-no-speed-60s.png      60 s after, the speed fields empty since 40 s: "SOG ---" without "kn", the card's
#                                    time to go, DCPA, TCPA, BCR and BCT "-.-", no own vector, the ship not rated;
#   own-motion-vtg-no-course.png     30 s after the replay of the RMC with its course and the VTG with an empty one
#                                    began: "COG" keeps the RMC's course, the card's CPA values present;
#   own-motion-vtg-alone-30s.png     30 s after the replay of the RMC, GGA and VTG each second began, the RMC and GGA
#                                    silent since 20 s and the VTG going on: the own ship held at her place of 19 s,
#                                    the fix age 11 s, the ship still rated;
#   own-motion-vtg-alone-60s.png     60 s after: the fix age 41 s, the card's values "-.-", the ship not rated;
#   own-motion-slow-rmc.png          33 s after the replay of a GGA each second and an RMC every fifth began, three
#                                    seconds after an RMC: "COG 00.0°" and "SOG 10.0 kn", the card's CPA present;
#   own-motion-gps-stops-26s.png     26 s after the replay of the RMC, GGA and VTG each second began, every sentence
#                                    silent since 20 s: the own ship held at her place of 19 s, "COG ---" and
#                                    "SOG ---", the card's range but not its DCPA and TCPA, no own vector;
#   own-motion-gps-stops-60s.png     60 s after: the fix age 41 s, the card's values "-.-";
#   own-motion-lost-fix-26s.png      26 s after the replay of the same began, the receiver saying since 20 s that it
#                                    has lost its fix while its VTG goes on with 090.0 and 20.0 kn: as at 26 s above.
# Everything runs in a temporary folder; exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/own-motion-shots}")
width=1280
height=800

session_name=own-motion-shots.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" ""
session_commands "" Xvfb sqlite3 xdotool awk
session_begin

# Where the recordings place the own ship and the ship (tools/nmea-replay/MakeOwnMotion.cpp): the own ship starts
# 1,200 m south of the middle, the ship 1.5 nm north of her, and she steers 180 at 10 kn.
longitude=-5.067
middle_latitude=15.075
ship_latitude_at() {
    awk -v lat="$middle_latitude" -v s="$1" \
        'BEGIN { printf "%.7f\n", lat + (-1200 + 1.5 * 1852 - 10 * 1852 / 3600 * s) / 1852 / 60 }'
}

# One run over a recording: the ship picked where she is once the chart has centred, then a screenshot at each second
# given with its name.
run_recording() {
    local recording=$1
    shift
    session_prepare "$work/$recording" "$longitude" "$middle_latitude" 40000
    session_start "" "$root/tools/nmea-replay/$recording.nmea"
    session_release
    sleep 3
    session_pick "$longitude" "$(ship_latitude_at $((SECONDS - started)))"
    while [ $# -ge 2 ]; do
        session_wait_until "$1"
        session_shoot "$output/$2"
        shift 2
    done
    session_end_program
}

run_recording own-motion-no-speed 30 own-motion-no-speed-30s.png 60 own-motion-no-speed-60s.png
run_recording own-motion-vtg-no-course 30 own-motion-vtg-no-course.png
run_recording own-motion-vtg-alone 30 own-motion-vtg-alone-30s.png 60 own-motion-vtg-alone-60s.png
run_recording own-motion-slow-rmc 33 own-motion-slow-rmc.png
run_recording own-motion-gps-stops 26 own-motion-gps-stops-26s.png 60 own-motion-gps-stops-60s.png
run_recording own-motion-lost-fix 26 own-motion-lost-fix-26s.png
