#!/usr/bin/env bash
# A screenshot of a ship's card while the own ship lies at rest and gives no course, from the release program on a
# virtual X server of its own (1280x800) over the compiled ECDIS Chart 1 cells at 1:60,000. The replay tool serves
# tools/nmea-replay/rest-crossing.nmea on a loopback port to the network position source: the own GPS at rest with an
# empty course field (a GPS gives no heading: she has neither), and "CROSSER" 1.5 nm off her on 010 steering 270 at
# 10 kn. Once the chart has centred on the own ship the ship is picked with a click (xdotool) where she is then, and
# her card's CPA and BCR switches are turned on.
#
#   tools/screenshot/rest-crossing-shot.sh [build folder] [output.png]
#
# The build folder (default build/) must hold the program, the replay tool, the screenshot tool, the screen-size and
# sample-view tools and the cell compiler. The output (default <build folder>/rest-crossing.png), two charts after
# the switches: her card reads DCPA and TCPA (about 1.48 nm, and the 94 s to her closest point less the seconds
# gone) and "-.-" for BCR and BCT; the CPA construction is drawn (blue), no crossing construction (red).
# Everything runs in a temporary folder; exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/rest-crossing.png}")
width=1280
height=800
scale=60000
# The own ship's place and the ship's start as the recording gives them (tools/nmea-replay/MakeRestCrossing.cpp).
own_longitude=-5.067
own_latitude=15.075
# A ship's map-tips popup (52.8 x 30 mm at 4 pixels a millimetre) opens 5 mm right of the pick and 35 mm above it;
# the switches of its card's CPA and BCR rows lie 3.5 mm in from its left, 22.3 and 27.3 mm below its top.
popup_right_of_pick=20
popup_above=139
switch_x=14
cpa_switch_y=89
bcr_switch_y=109

session_name=rest-crossing-shot.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" " (scripts/helmward.sh run builds build/)"
session_commands "" Xvfb sqlite3 xdotool awk
session_begin

# The view stored a mile south of her, so that the centring on her first fix shows.
session_prepare "$work" "$own_longitude" "$(awk -v lat="$own_latitude" 'BEGIN { printf "%.7f", lat - 1 / 60 }')" \
    "$scale"
session_start "" "$root/tools/nmea-replay/rest-crossing.nmea"

# The first fix centres the chart on the own ship.
session_release
sleep 3

# Where the ship is a second after now: 1.5 nm on 010 from the own ship at the start, running west at 10 kn.
crosser_at() {
    awk -v t="$1" -v lon="$own_longitude" -v lat="$own_latitude" 'BEGIN {
        pi = atan2(0, -1); start = 1.5 * 1852; b = 10 * pi / 180;
        north = start * cos(b); east = start * sin(b) - 10 * 1852 / 3600 * t;
        printf "%.7f %.7f\n", lon + east / (1852 * cos(lat * pi / 180)) / 60, lat + north / 1852 / 60 }'
}
read -r crosser_longitude crosser_latitude < <(crosser_at $((SECONDS - started + 1)))
session_pick "$crosser_longitude" "$crosser_latitude"
sleep 2
popup_left=$((pick_x + popup_right_of_pick))
popup_top=$((pick_y - popup_above))
session_click $((popup_left + switch_x)) $((popup_top + cpa_switch_y))
sleep 1
session_click $((popup_left + switch_x)) $((popup_top + bcr_switch_y))
sleep 1
session_move 5 $((height - 5))

# Two charts after the switches: the CPA layer has drawn (or not) with the request's flags.
charts=$(grep -c '^chart ' "$reports" || true)
for _ in $(seq 1 300); do
    [ "$(grep -c '^chart ' "$reports" || true)" -ge $((charts + 2)) ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(tail -n 5 "$folder/program.err")"
    sleep 0.1
done
sleep 1
session_shoot "$output"
session_end_program
