#!/usr/bin/env bash
# Screenshots of a picked ship's berthing aid and sounding alert, of how she is drawn with and without a heading, of
# the sailing block without values and of the own ship with and without a direction, from the release program on a
# virtual X server of its own over the compiled ECDIS Chart 1 cells. Each of the two recordings
# tools/nmea-replay/docking-quay.nmea and docking-soundings.nmea (a 120 m ship beside the longest quay of the cells,
# and one beside their shallowest soundings; both with their heading and course for 50 s, then with neither; the own
# ship at rest 300 m south of her, from her transponder for 3 s, then from her GPS alone) is served, with the ship's
# heading put back into her reports from 76 s on (her course still not available, as a ship at a berth that sends her
# heading), by the replay tool on a loopback port to the network position source, with "启用靠泊模式" and "启用水深报警" on
# (margin 1.0 m, range 200 m). The ship is picked with a click (xdotool) once the chart has centred on the own ship.
#
#   tools/screenshot/docking-shots.sh [build folder] [output folder]
#
# The build folder (default build/) must hold the program, the replay tool, the screenshot tool, the screen-size and
# sample-view tools and the cell compiler; the output folder (default <build folder>/docking-shots) receives, for
# <spot> quay and soundings:
#   docking-<spot>-start.png         before the first fix: the sailing block's COG and SOG and the speed block's
#                                    readouts "---" without units;
#   docking-<spot>-direction.png     35 s after the replay began: the picked ship with her heading and course, drawn
#                                    as her hull outline along them, her bow and stern clearances (quay) or shallow
#                                    soundings marked (soundings); the own GPS has taken over from her transponder,
#                                    HDG(GPS) "---" without "°";
#   docking-<spot>-no-direction.png  70 s after: the same ship without heading and course: neither is drawn, and she
#                                    is drawn as her triangle on her antenna, pointing north, not as her hull;
#   docking-<spot>-heading.png       95 s after: the same ship with her heading and no course: her hull outline along
#                                    her heading again, with her clearances or marks;
# and, from a third run of the quay recording with the own GPS's course left empty for its first 60 s, a 120 m own
# hull configured and the predicted outlines on:
#   docking-own-no-direction.png     45 s after: the own ship at rest from her GPS alone, with neither heading nor
#                                    course: her two circles, no beam line and no predicted outline;
#   docking-own-course.png           80 s after: the same own ship with her course (045) again: her hull outline, her
#                                    beam line across it and her predicted outlines stacked on it.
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

# What both rewrites of a recording below share, as the start of an awk program: the payload's 6-bit characters
# (six, armour, bits), a sentence's checksum, and `second`, the time of the last RMC sentence since the first.
# shellcheck disable=SC2016  # awk's own $0 and fields, not the shell's
nmea_awk='
    BEGIN { for (i = 32; i < 127; i++) code[sprintf("%c", i)] = i }
    function six(c,   v) { v = code[c] - 48; return v > 40 ? v - 8 : v }
    function armour(v) { return sprintf("%c", v < 40 ? v + 48 : v + 56) }
    function bits(p, start, count,   v, i) {
        v = 0
        for (i = start; i < start + count; i++)
            v = v * 2 + int(six(substr(p, int(i / 6) + 1, 1)) / 2 ^ (5 - i % 6)) % 2
        return v
    }
    function xor8(a, b,   r, i) {
        r = 0
        for (i = 128; i >= 1; i /= 2) {
            if ((a >= i) != (b >= i)) r += i
            if (a >= i) a -= i
            if (b >= i) b -= i
        }
        return r
    }
    function checksum(s,   c, i) {
        c = 0
        for (i = 1; i <= length(s); i++) c = xor8(c, code[substr(s, i, 1)])
        return sprintf("%02X", c)
    }
    /^\$GPRMC,/ {
        split($0, f, ",")
        t = substr(f[2], 1, 2) * 3600 + substr(f[2], 3, 2) * 60 + substr(f[2], 5)
        if (first == "") first = t
        second = t - first
    }
'

# The recording (1) with the ship's heading (3, degrees) in her position reports (type 1) from a second (2) of the
# recording on, her course left not available, written to (4). Sets the heading field (bits 128 to 136) in the
# payload's 6-bit characters and writes the sentence's checksum again. The ship's MMSI is the one
# tools/nmea-replay/MakeDocking.cpp gives her.
with_heading_from() {
    awk -v from="$2" -v heading="$3" -v mmsi=413000201 "$nmea_awk"'
        /^!AIVDM,1,1,/ && second >= from {
            cr = /\r$/ ? "\r" : ""
            split($0, f, ",")
            p = f[6]
            if (length(p) == 28 && bits(p, 0, 6) == 1 && bits(p, 8, 30) == mmsi) {
                # Characters 22 and 23 hold bits 126 to 137: two of the course, the heading, one of the time stamp.
                v = six(substr(p, 22, 1)) * 64 + six(substr(p, 23, 1))
                v = int(v / 1024) * 1024 + heading * 2 + v % 2
                p = substr(p, 1, 21) armour(int(v / 64)) armour(v % 64) substr(p, 24)
                body = "AIVDM," f[2] "," f[3] "," f[4] "," f[5] "," p "," substr(f[7], 1, index(f[7], "*") - 1)
                $0 = "!" body "*" checksum(body) cr
                changed++
            }
        }
        { print }
        END { if (changed == 0) exit 1 }' "$1" >"$4"
}

# The recording (1) with the own GPS's course (the RMC sentences' course field) left empty from a second (2) of the
# recording until a second (3), as a GPS at rest may send it, written to (4) with the sentences' checksums again.
without_own_course() {
    awk -v from="$2" -v until="$3" "$nmea_awk"'
        /^\$GPRMC,/ && second >= from && second < until {
            cr = /\r$/ ? "\r" : ""
            body = substr($0, 2, index($0, "*") - 2)
            n = split(body, g, ",")
            g[9] = ""
            body = g[1]
            for (i = 2; i <= n; i++) body = body "," g[i]
            $0 = "$" body "*" checksum(body) cr
            changed++
        }
        { print }
        END { if (changed == 0) exit 1 }' "$1" >"$4"
}

run_spot() {
    local spot=$1 longitude=$2 latitude=$3 scale=$4 heading=$5
    local recording=$work/docking-$spot.nmea
    with_heading_from "$root/tools/nmea-replay/docking-$spot.nmea" 76 "$heading" "$recording" ||
        fail "the ship's heading could not be put into docking-$spot.nmea."
    session_prepare "$work/$spot" "$longitude" "$latitude" "$scale"
    session_start "('AisDockMode','1'),('AisSoundingAlert','1'),('AisSoundingDepth','100'),\
('AisSoundingRange','200')" "$recording"
    sleep 2
    session_shoot "$output/docking-$spot-start.png"

    # The replay from here; the first fix centres the chart on the own ship.
    session_release
    sleep 3
    session_pick "$longitude" "$latitude"
    session_wait_until 35
    session_shoot "$output/docking-$spot-direction.png"
    session_wait_until 70
    session_shoot "$output/docking-$spot-no-direction.png"
    session_wait_until 95
    session_shoot "$output/docking-$spot-heading.png"
    session_end_program
}

# The own ship of the quay recording, at rest, with a 120 m x 20 m hull configured (antenna amidships, manual
# dimensions) and the predicted outlines on (three, 30 s apart): her GPS's course left empty until 60 s of the
# recording, then 045 again.
run_own() {
    local longitude=$1 latitude=$2 scale=$3
    local recording=$work/docking-own.nmea
    without_own_course "$root/tools/nmea-replay/docking-quay.nmea" 0 60 "$recording" ||
        fail "the own course could not be left out of docking-quay.nmea."
    session_prepare "$work/own" "$longitude" "$latitude" "$scale"
    session_start "('ShowPreShip','1'),('PreShipTime','30'),('PreShipCount','3'),('Length','1200'),\
('Width','200'),('Left','100'),('Trail','600'),('Manual','1')" "$recording"
    session_release
    session_wait_until 45
    session_shoot "$output/docking-own-no-direction.png"
    session_wait_until 80
    session_shoot "$output/docking-own-course.png"
    session_end_program
}

# The ships' places and headings as the recordings give them (tools/nmea-replay/MakeDocking.cpp).
run_spot quay -5.0167870 15.1146489 4000 107
run_spot soundings -5.1056900 15.0771895 8000 90
run_own -5.0167870 15.1146489 4000
