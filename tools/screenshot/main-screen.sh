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

program=$build/program/helmward
replay=$build/tools/nmea-replay/helmward_nmea_replay
screenshot=$build/tools/screenshot/helmward_screenshot
screen_size=$build/program/screen-size/helmward_screen_size
sample_view=$build/tools/sample-view/helmward_sample_view
cell_compiler=$build/tools/cell-compiler/helmward_cell_compiler
for tool in "$program" "$replay" "$screenshot" "$screen_size" "$sample_view" "$cell_compiler"; do
    if [ ! -x "$tool" ]; then
        echo "main-screen.sh: $tool is missing; build it first (scripts/helmward.sh run builds build/)." >&2
        exit 1
    fi
done
for command in Xvfb sqlite3; do
    if ! command -v "$command" >/dev/null; then
        echo "main-screen.sh: $command is not installed (scripts/helmward.sh deps installs it)." >&2
        exit 1
    fi
done

fail() {
    echo "main-screen.sh: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/helmward-main-screen.XXXXXX")
server=""
replay_pid=""
program_pid=""
# shellcheck disable=SC2317  # called by the EXIT trap
clean_up() {
    for pid in "$program_pid" "$replay_pid" "$server"; do
        if [ -n "$pid" ]; then
            kill -CONT "$pid" 2>/dev/null || true
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap clean_up EXIT

# The program's working folder: the compiled Chart 1 cells, the screen size, the agreement taken, the network
# source on the replay's port and the chart at the middle of the Chart 1 panels at 1:20,000.
# The working folder is made beside the executable as the system names it, so a hard link (or a copy) of its own.
ln "$(realpath "$program")" "$work/helmward" 2>/dev/null || cp "$(realpath "$program")" "$work/helmward"
pilot=$work/Velkor.Pilot
mkdir -p "$pilot/data" "$work/runtime"
chmod 700 "$work/runtime"
if [ -f "$build/program/Velkor.Pilot/data/cells.cat" ]; then
    cp -r "$build/program/Velkor.Pilot/data/." "$pilot/data/"
else
    shared=$root/../shared/data
    [ -d "$shared" ] || shared=$root/../../shared/data
    cells=${HELMWARD_SAMPLE_S57:-$shared/enc/ECDIS_Chart_1}
    compgen -G "$cells/*.000" >/dev/null || fail "no ECDIS Chart 1 cells in $cells (HELMWARD_SAMPLE_S57 names them)."
    HELMWARD_LOOPBACK_ONLY=1 "$cell_compiler" "$cells" "$pilot/data" --quiet || fail "the cells could not be compiled."
fi
"$screen_size" "$pilot" 15 >/dev/null || fail "the screen size could not be stored."
"$sample_view" "$pilot" -5.067 15.075 "$scale" || fail "the chart's view could not be stored."

# The replay on a free loopback port, held (stopped) until the chart is drawn.
HELMWARD_LOOPBACK_ONLY=1 "$replay" --tcp 0 --loop --wait-seconds 600 "$root/tools/nmea-replay/overlays.nmea" \
    >"$work/replay.out" 2>"$work/replay.err" &
replay_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^tcp \([0-9]*\)$/\1/p' "$work/replay.out")
    [ -n "$port" ] && break
    kill -0 "$replay_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$port" ] || fail "the replay tool did not start: $(cat "$work/replay.err")"
kill -STOP "$replay_pid"
sqlite3 "$pilot/.velkor.cfg" "CREATE TABLE IF NOT EXISTS config(key TEXT NOT NULL UNIQUE,val TEXT,PRIMARY KEY(key)); \
INSERT OR REPLACE INTO config(key,val) VALUES ('Agreement','1'),('PosDev','1'),('WifiHost','127.0.0.1'),\
('WifiPort','$port'),('AisEnabled','0'),('Length','1500'),('Width','250'),('Left','125'),('Trail','750'),\
('Manual','1');" || fail "the settings could not be stored."

# A virtual X server of its own; it picks a free display and names it on a pipe once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
display=""
read -r -t 60 display <"$work/display" || true
[ -n "$display" ] || fail "the virtual X server did not start: $(cat "$work/server.log")"

# The program, telling its state through its test reports.
reports=$work/reports
: >"$reports"
env DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" HELMWARD_LOOPBACK_ONLY=1 HELMWARD_TEST_REPORTS="$reports" \
    SDL_VIDEODRIVER=x11 "$work/helmward" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!

# Waits (at most the seconds given) until the reports hold more chart lines than the count given; prints the last.
wait_for_chart_after() {
    local count=$1 limit=$2 lines
    for _ in $(seq 1 $((limit * 10))); do
        lines=$(grep -c '^chart ' "$reports" || true)
        if [ "$lines" -gt "$count" ]; then
            grep '^chart ' "$reports" | tail -n 1
            return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
first=$(wait_for_chart_after 0 180) || fail "the program drew no chart: $(tail -n 5 "$work/program.err")"
echo "Chart drawn: $first"
kill -CONT "$replay_pid"
# The first fix centres the chart on the own ship: a chart at another centre.
centre_of() { echo "$1" | sed -n 's/.* centre \([^ ]*\) \([^ ]*\) .*/\1 \2/p'; }
start_centre=$(centre_of "$first")
centred=""
for _ in $(seq 1 600); do
    last=$(grep '^chart ' "$reports" | tail -n 1)
    if [ "$(centre_of "$last")" != "$start_centre" ]; then
        centred=$last
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$centred" ] || fail "the chart did not centre on the own ship: $(tail -n 5 "$work/program.err")"
echo "Centred on the own ship: $centred"
sleep "$seconds"
mkdir -p "$(dirname "$output")"
DISPLAY=":$display" "$screenshot" "$output" || fail "the screenshot could not be taken."
kill -INT "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 5 "$work/program.err")"
echo "Wrote $output"
