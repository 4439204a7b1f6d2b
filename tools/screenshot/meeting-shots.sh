#!/usr/bin/env bash
# Screenshots of the meeting block ("会遇") from the release program on a virtual X server of its own over the
# compiled ECDIS Chart 1 cells: the own ship steams north along her current route at 10 kn, a ship ("AHEAD") 1 nm
# ahead of her on the route at 5 kn; for the first 40 s the own GPS gives her course, then only her speed
# (tools/nmea-replay/meeting.nmea, served by the replay tool on a loopback port to the network position source). The
# route list ("localRoute.lst", written by helmward_meeting_route) is made current through the settings, with
# "MeetingPoint" on and "MeetingRad" 0.5; the block is opened with a click on the tool bar's "会遇" (xdotool).
#
#   tools/screenshot/meeting-shots.sh [build folder] [output folder]
#
# The build folder (default build/) must hold the program, the replay tool, the route list's writer, the screenshot
# tool, the screen-size and sample-view tools and the cell compiler; the output folder (default
# <build folder>/meeting-shots) receives:
#   meeting-course.png     30 s after the replay began: the own ship with her course; the block lists "AHEAD";
#   meeting-no-course.png  60 s after: the own course has gone for 20 s; the own ship cannot be placed on the route,
#                          and the block lists nothing.
# Everything runs in a temporary folder; exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/meeting-shots}")
width=1280
height=800
# The tool bar's "会遇" on the 15-inch 1280 x 800 screen (tests/app/xvfb/ScreenPlaces.h).
meeting_x=20
meeting_y=612

session_name=meeting-shots.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" ""
route_writer=$build/tools/nmea-replay/helmward_meeting_route
[ -x "$route_writer" ] || fail "$route_writer is missing; build it first."
session_commands "" Xvfb sqlite3 xdotool

session_begin
mkdir -p "$output"

shoot() {
    DISPLAY=":$display" "$screenshot" "$output/$1" || fail "the screenshot $1 could not be taken."
    echo "Wrote $output/$1"
}

# Sleeps until the given second since the replay began.
wait_until() {
    local left=$(($1 - (SECONDS - started)))
    if [ "$left" -gt 0 ]; then
        sleep "$left"
    fi
}

session_program_folder "$work"
session_cells "$pilot/data"
session_view -5.067 15.07 20000
mkdir -p "$pilot/userdb"
"$route_writer" "$pilot/userdb/localRoute.lst" || fail "the route list could not be written."

session_replay --wait-seconds 600 "$root/tools/nmea-replay/meeting.nmea"
session_settings "('MeetingPoint','1'),('MeetingRad','0.5'),('RouteName','北行会遇航线'),('RouteLocation','1'),\
('RouteReverse','0')"
session_display "$width" "$height"
session_program
session_wait_chart
sleep 2
DISPLAY=":$display" xdotool mousemove "$meeting_x" "$meeting_y" click 1 mousemove 600 400
sleep 2

# The replay from here; the first fix centres the chart on the own ship.
session_release
started=$SECONDS
session_wait_centred
wait_until 30
shoot meeting-course.png
wait_until 60
shoot meeting-no-course.png
session_end_program
session_stop
