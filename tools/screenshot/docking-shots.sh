#!/usr/bin/env bash
# Screenshots of a picked ship's berthing aid and sounding alert, and of the sailing block without values, from the
# release program on a virtual X server of its own over the compiled ECDIS Chart 1 cells. Each of the two recordings
# tools/nmea-replay/docking-quay.nmea and docking-soundings.nmea (a ship beside the longest quay of the cells, and one
# beside their shallowest soundings; both with their heading and course for 50 s, then with neither; the own ship at
# rest 300 m south of her, from her transponder for 3 s, then from her GPS alone) is served by the replay tool on a
# loopback port to the network position source, with "启用靠泊模式" and "启用水深报警" on (margin 1.0 m, range 200 m).
# The ship is picked with a click (xdotool) once the chart has centred on the own ship.
#
#   tools/screenshot/docking-shots.sh [build folder] [output folder]
#
# The build folder (default build/) must hold the program, the replay tool, the screenshot tool, the screen-size and
# sample-view tools and the cell compiler; the output folder (default <build folder>/docking-shots) receives, for
# <spot> quay and soundings:
#   docking-<spot>-start.png         before the first fix: the sailing block's COG and SOG and the speed block's
#                                    readouts "---" without units;
#   docking-<spot>-direction.png     35 s after the replay began: the picked ship with her heading and course, her
#                                    bow and stern clearances (quay) or shallow soundings marked (soundings); the own
#                                    GPS has taken over from her transponder, HDG(GPS) "---" without "°";
#   docking-<spot>-no-direction.png  80 s after: the same ship without heading and course: neither is drawn.
# Everything runs in a temporary folder; exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/docking-shots}")
width=1280
height=800

session_name=docking-shots.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" ""
session_commands "" Xvfb sqlite3 xdotool awk

session_begin

# The compiled Chart 1 cells, once for both spots.
cells_out=$work/cells
mkdir -p "$cells_out"
session_cells "$cells_out"
mkdir -p "$output"

run_spot() {
    local spot=$1 longitude=$2 latitude=$3 scale=$4
    mkdir -p "$work/$spot"
    session_program_folder "$work/$spot"
    cp -r "$cells_out/." "$pilot/data/"
    session_view "$longitude" "$latitude" "$scale"

    session_replay --wait-seconds 600 "$root/tools/nmea-replay/docking-$spot.nmea"
    session_settings "('AisDockMode','1'),('AisSoundingAlert','1'),('AisSoundingDepth','100'),\
('AisSoundingRange','200')"
    session_display "$width" "$height"
    session_program
    session_wait_chart
    sleep 2
    session_shoot "$output/docking-$spot-start.png"

    # The replay from here; the first fix centres the chart on the own ship.
    session_release
    session_wait_centred
    sleep 3
    local place
    place=$(session_pixel_of "$(session_last_chart)" "$longitude" "$latitude")
    echo "Picking the ship at $place"
    # shellcheck disable=SC2086  # x and y
    DISPLAY=":$display" xdotool mousemove $place click 1
    session_wait_until 35
    session_shoot "$output/docking-$spot-direction.png"
    session_wait_until 80
    session_shoot "$output/docking-$spot-no-direction.png"
    session_end_program
    session_stop
}

# The ships' places as the recordings give them (tools/nmea-replay/MakeDocking.cpp).
run_spot quay -5.0167870 15.1146489 4000
run_spot soundings -5.1056900 15.0771895 8000
