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

program=$build/program/helmward
replay=$build/tools/nmea-replay/helmward_nmea_replay
screenshot=$build/tools/screenshot/helmward_screenshot
screen_size=$build/program/screen-size/helmward_screen_size
sample_view=$build/tools/sample-view/helmward_sample_view
cell_compiler=$build/tools/cell-compiler/helmward_cell_compiler
for tool in "$program" "$replay" "$screenshot" "$screen_size" "$sample_view" "$cell_compiler"; do
    [ -x "$tool" ] || { echo "docking-shots.sh: $tool is missing; build it first." >&2; exit 1; }
done
for command in Xvfb sqlite3 xdotool awk; do
    command -v "$command" >/dev/null || { echo "docking-shots.sh: $command is not installed." >&2; exit 1; }
done

fail() {
    echo "docking-shots.sh: $*" >&2
    exit 1
}

started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/helmward-docking-shots.XXXXXX")
server=""
replay_pid=""
program_pid=""
# shellcheck disable=SC2317  # called by the EXIT trap and between the spots
stop_all() {
    for pid in "$program_pid" "$replay_pid" "$server"; do
        if [ -n "$pid" ]; then
            kill -CONT "$pid" 2>/dev/null || true
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    program_pid=""
    replay_pid=""
    server=""
}
trap 'stop_all; rm -rf "$work"' EXIT

# The compiled Chart 1 cells, once for both spots.
cells_out=$work/cells
mkdir -p "$cells_out"
if [ -f "$build/program/Velkor.Pilot/data/cells.cat" ]; then
    cp -r "$build/program/Velkor.Pilot/data/." "$cells_out/"
else
    shared=$root/../shared/data
    [ -d "$shared" ] || shared=$root/../../shared/data
    cells=${HELMWARD_SAMPLE_S57:-$shared/enc/ECDIS_Chart_1}
    compgen -G "$cells/*.000" >/dev/null || fail "no ECDIS Chart 1 cells in $cells (HELMWARD_SAMPLE_S57 names them)."
    HELMWARD_LOOPBACK_ONLY=1 "$cell_compiler" "$cells" "$cells_out" --quiet || fail "the cells could not be compiled."
fi
mkdir -p "$output"

# The last "chart" report of the run.
last_chart() { grep '^chart ' "$1" | tail -n 1 || true; }
# The window pixel of a position (longitude, latitude) on the chart of a report line, north up: the chart fills the
# window, its centre at the report's centre; the stored 15-inch screen gives the pixel's size.
pixel_of() {
    echo "$1" | awk -v lon="$2" -v lat="$3" -v w="$width" -v h="$height" '
        function psi(phi,   e, s) { e = 0.0818191908426215; s = sin(phi);
            return log(sin(phi) / cos(phi) + 1 / cos(phi)) - e * 0.5 * log((1 + e * s) / (1 - e * s)); }
        { pi = atan2(0, -1); a = 6378137.0; pitch = 25.4 * 15 / sqrt(1280 * 1280 + 800 * 800);
          clon = $4; clat = $5; scale = $7;
          perpixel = scale * pitch / 1000.0;
          dx = a * (lon - clon) * pi / 180; dy = a * (psi(lat * pi / 180) - psi(clat * pi / 180));
          printf "%d %d\n", w / 2 + dx / perpixel + 0.5, h / 2 - dy / perpixel + 0.5 }'
}

# Sleeps until the given second since the replay began.
wait_until() {
    local left=$(($1 - (SECONDS - started)))
    if [ "$left" -gt 0 ]; then
        sleep "$left"
    fi
}

shoot() {
    DISPLAY=":$display" "$screenshot" "$output/$1" || fail "the screenshot $1 could not be taken."
    echo "Wrote $output/$1"
}

run_spot() {
    local spot=$1 longitude=$2 latitude=$3 scale=$4
    local folder=$work/$spot
    mkdir -p "$folder/runtime"
    chmod 700 "$folder/runtime"
    ln "$(realpath "$program")" "$folder/helmward" 2>/dev/null || cp "$(realpath "$program")" "$folder/helmward"
    local pilot=$folder/Velkor.Pilot
    mkdir -p "$pilot/data"
    cp -r "$cells_out/." "$pilot/data/"
    "$screen_size" "$pilot" 15 >/dev/null || fail "the screen size could not be stored."
    "$sample_view" "$pilot" "$longitude" "$latitude" "$scale" || fail "the chart's view could not be stored."

    HELMWARD_LOOPBACK_ONLY=1 "$replay" --tcp 0 --wait-seconds 600 "$root/tools/nmea-replay/docking-$spot.nmea" \
        >"$folder/replay.out" 2>"$folder/replay.err" &
    replay_pid=$!
    local port=""
    for _ in $(seq 1 100); do
        port=$(sed -n 's/^tcp \([0-9]*\)$/\1/p' "$folder/replay.out")
        [ -n "$port" ] && break
        kill -0 "$replay_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || fail "the replay tool did not start: $(cat "$folder/replay.err")"
    kill -STOP "$replay_pid"
    sqlite3 "$pilot/.velkor.cfg" "CREATE TABLE IF NOT EXISTS config(key TEXT NOT NULL UNIQUE,val TEXT,\
PRIMARY KEY(key)); INSERT OR REPLACE INTO config(key,val) VALUES ('Agreement','1'),('PosDev','1'),\
('WifiHost','127.0.0.1'),('WifiPort','$port'),('AisEnabled','0'),('AisDockMode','1'),('AisSoundingAlert','1'),\
('AisSoundingDepth','100'),('AisSoundingRange','200');" || fail "the settings could not be stored."

    mkfifo "$folder/display"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
    server=$!
    display=""
    read -r -t 60 display <"$folder/display" || true
    [ -n "$display" ] || fail "the virtual X server did not start: $(cat "$folder/server.log")"

    local reports=$folder/reports
    : >"$reports"
    env DISPLAY=":$display" XDG_RUNTIME_DIR="$folder/runtime" HELMWARD_LOOPBACK_ONLY=1 \
        HELMWARD_TEST_REPORTS="$reports" SDL_VIDEODRIVER=x11 "$folder/helmward" >"$folder/program.out" \
        2>"$folder/program.err" &
    program_pid=$!
    local first=""
    for _ in $(seq 1 1800); do
        first=$(last_chart "$reports")
        [ -n "$first" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$first" ] || fail "the program drew no chart: $(tail -n 5 "$folder/program.err")"
    sleep 2
    shoot "docking-$spot-start.png"

    # The replay from here; the first fix centres the chart on the own ship.
    kill -CONT "$replay_pid"
    started=$SECONDS
    local centred=""
    for _ in $(seq 1 600); do
        centred=$(last_chart "$reports")
        [ "$(echo "$centred" | cut -d' ' -f4-5)" != "$(echo "$first" | cut -d' ' -f4-5)" ] && break
        centred=""
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$centred" ] || fail "the chart did not centre on the own ship: $(tail -n 5 "$folder/program.err")"
    sleep 3
    local place
    place=$(pixel_of "$(last_chart "$reports")" "$longitude" "$latitude")
    echo "Picking the ship at $place"
    # shellcheck disable=SC2086  # x and y
    DISPLAY=":$display" xdotool mousemove $place click 1
    wait_until 35
    shoot "docking-$spot-direction.png"
    wait_until 80
    shoot "docking-$spot-no-direction.png"
    kill -INT "$program_pid"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 5 "$folder/program.err")"
    stop_all
}

# The ships' places as the recordings give them (tools/nmea-replay/MakeDocking.cpp).
run_spot quay -5.0167870 15.1146489 4000
run_spot soundings -5.1056900 15.0771895 8000
