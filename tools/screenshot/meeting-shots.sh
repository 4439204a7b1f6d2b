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
route_writer=$build/tools/nmea-replay/helmward_meeting_route
session_tools "$build" "" "$route_writer"
session_commands "" Xvfb sqlite3 xdotool
session_begin

session_prepare "$work" -5.067 15.07 20000
session_route_list "$route_writer"
session_start "('MeetingPoint','1'),('MeetingRad','0.5'),('RouteName','北行会遇航线'),('RouteLocation','1'),\
('RouteReverse','0')" "$root/tools/nmea-replay/meeting.nmea"
sleep 2
session_click "$meeting_x" "$meeting_y"
session_move 600 400
sleep 2

# The replay from here; the first fix centres the chart on the own ship.
session_release
session_wait_until 30
session_shoot "$output/meeting-course.png"
session_wait_until 60
session_shoot "$output/meeting-no-course.png"
session_end_program
