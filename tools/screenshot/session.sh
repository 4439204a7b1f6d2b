# shellcheck shell=bash disable=SC2154  # root and session_name are the sourcing script's
# What the screenshot scripts (main-screen.sh and the other *-shots.sh beside it) share to run the release program
# on a virtual X server of its own, sourced by them after they set `root` (the checkout) and `session_name` (the
# script's name, said before every message). Each step that fails says so and ends the script with status 1.
#
#   fail MESSAGE...                 says "<session_name>: MESSAGE" on standard error and exits with 1.
#   session_tools BUILD HINT        the tools in the build folder: $program, $replay, $screenshot, $screen_size,
#                                   $sample_view and $cell_compiler; a missing one is said, HINT after "build it first".
#   session_commands HINT COMMAND...  the commands needed; one not installed is said, HINT after "is not installed".
#   session_begin                   the temporary folder $work (helmward-<script>.XXXXXX); when the script ends the
#                                   program, the replay and the server are stopped and the folder removed.
#   session_cells FOLDER            the compiled ECDIS Chart 1 cells into FOLDER: the build folder's own working
#                                   folder's, or compiled from the shared data (HELMWARD_SAMPLE_S57 names the cells).
#   session_program_folder FOLDER   FOLDER for one run of the program ($folder): a hard link to the program (or a
#                                   copy) as FOLDER/helmward, since its working folder $pilot (FOLDER/Velkor.Pilot,
#                                   with its data folder) is made beside the executable as the system names it, and a
#                                   runtime folder of its own for the single-instance lock.
#   session_view LON LAT SCALE      a 15-inch screen and the chart's view stored in $pilot.
#   session_replay ARGUMENT...      the replay tool with the arguments on a free loopback port ($port), held
#                                   (stopped) until session_release; its process $replay_pid.
#   session_settings VALUES         the agreement taken and the network position source on $port stored in $pilot's
#                                   settings, with VALUES (more "('Key','value')" pairs, or nothing) after them.
#   session_display WIDTH HEIGHT    a virtual X server of WIDTH x HEIGHT that picks a free display ($display, its
#                                   number) and names it on a pipe once it accepts clients; its process $server.
#   session_program                 the program on $display, telling its state through its test reports
#                                   ($reports); its process $program_pid.
#   session_last_chart              prints the last "chart" report.
#   session_wait_chart              waits (at most 180 s) for the first "chart" report: $first_chart.
#   session_release                 lets the held replay run, from the script's second $started on.
#   session_wait_until SECOND       sleeps until SECOND seconds after $started.
#   session_pixel_of REPORT LON LAT prints the window pixel "x y" of a position on the chart of a "chart" report.
#   session_shoot FILE              a screenshot of $display's whole screen into FILE.
#   session_wait_centred            waits (at most 60 s) for a "chart" report at another centre than $first_chart,
#                                   as the own ship's first fix makes it: $centred_chart.
#   session_pixel_of REPORT LON LAT prints "x y", the window pixel of a position (degrees) on the chart of a "chart"
#                                   report, north up: the chart fills the $width x $height window, its centre at the
#                                   report's centre; the stored 15-inch screen gives the pixel's size, the scale true
#                                   at the centre's latitude.
#   session_wait_until SECOND       sleeps until SECOND seconds after $started (the script's $SECONDS when it let
#                                   the replay go).
#   session_shoot NAME              the screenshot of $display's screen into $output/NAME.
# What the scripts that click on ships (docking-shots.sh, own-motion-shots.sh) share beyond that:
#   session_shots_begin BUILD       the tools of BUILD and the commands they run (Xvfb, sqlite3, xdotool, awk), the
#                                   temporary folder, the compiled Chart 1 cells once in $cells_out, and $output.
#   session_shots_run NAME RECORDING LON LAT SCALE SETTINGS
#                                   one run in $work/NAME: the program's folder with the cells and its view at LON LAT
#                                   and 1:SCALE, tools/nmea-replay/RECORDING served and held, the settings with
#                                   SETTINGS, the $width x $height server, the program and its first chart.
#   session_release_centred         lets the replay go ($started), waits for the chart to centre on the own ship, then
#                                   3 s more for the first reports of the ships.
#   session_pick LON LAT            clicks (xdotool) the place on the chart of the last "chart" report.
#   session_end_program             ends the program with SIGINT and expects status 0.
#   session_stop                    stops the program, the replay and the server, whichever runs.

fail() {
    echo "$session_name: $*" >&2
    exit 1
}

session_tools() {
    local build=$1 hint=$2 tool
    program=$build/program/helmward
    replay=$build/tools/nmea-replay/helmward_nmea_replay
    screenshot=$build/tools/screenshot/helmward_screenshot
    screen_size=$build/program/screen-size/helmward_screen_size
    sample_view=$build/tools/sample-view/helmward_sample_view
    cell_compiler=$build/tools/cell-compiler/helmward_cell_compiler
    for tool in "$program" "$replay" "$screenshot" "$screen_size" "$sample_view" "$cell_compiler"; do
        [ -x "$tool" ] || fail "$tool is missing; build it first$hint."
    done
    session_build=$build
}

session_commands() {
    local hint=$1 command
    shift
    for command in "$@"; do
        command -v "$command" >/dev/null || fail "$command is not installed$hint."
    done
}

server=""
replay_pid=""
program_pid=""

# shellcheck disable=SC2317  # called by the EXIT trap and between runs
session_stop() {
    local pid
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

session_begin() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/helmward-${session_name%.sh}.XXXXXX")
    trap 'session_stop; rm -rf "$work"' EXIT
}

session_cells() {
    local into=$1 shared cells
    if [ -f "$session_build/program/Velkor.Pilot/data/cells.cat" ]; then
        cp -r "$session_build/program/Velkor.Pilot/data/." "$into/"
    else
        shared=$root/../shared/data
        [ -d "$shared" ] || shared=$root/../../shared/data
        cells=${HELMWARD_SAMPLE_S57:-$shared/enc/ECDIS_Chart_1}
        compgen -G "$cells/*.000" >/dev/null ||
            fail "no ECDIS Chart 1 cells in $cells (HELMWARD_SAMPLE_S57 names them)."
        HELMWARD_LOOPBACK_ONLY=1 "$cell_compiler" "$cells" "$into" --quiet || fail "the cells could not be compiled."
    fi
}

session_program_folder() {
    folder=$1
    ln "$(realpath "$program")" "$folder/helmward" 2>/dev/null || cp "$(realpath "$program")" "$folder/helmward"
    pilot=$folder/Velkor.Pilot
    mkdir -p "$pilot/data" "$folder/runtime"
    chmod 700 "$folder/runtime"
}

session_view() {
    "$screen_size" "$pilot" 15 >/dev/null || fail "the screen size could not be stored."
    "$sample_view" "$pilot" "$1" "$2" "$3" || fail "the chart's view could not be stored."
}

session_replay() {
    HELMWARD_LOOPBACK_ONLY=1 "$replay" --tcp 0 "$@" >"$folder/replay.out" 2>"$folder/replay.err" &
    replay_pid=$!
    port=""
    for _ in $(seq 1 100); do
        port=$(sed -n 's/^tcp \([0-9]*\)$/\1/p' "$folder/replay.out")
        [ -n "$port" ] && break
        kill -0 "$replay_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || fail "the replay tool did not start: $(cat "$folder/replay.err")"
    kill -STOP "$replay_pid"
}

session_release() {
    kill -CONT "$replay_pid"
    started=$SECONDS
}

session_wait_until() {
    local left=$(($1 - (SECONDS - started)))
    if [ "$left" -gt 0 ]; then
        sleep "$left"
    fi
}

# North up: the chart fills the window, its centre at the report's centre (its fourth and fifth words, the scale its
# seventh); the stored 15-inch screen of the display's size gives the pixel's size.
session_pixel_of() {
    echo "$1" | awk -v lon="$2" -v lat="$3" -v w="$session_width" -v h="$session_height" '
        function psi(phi,   e, s) { e = 0.0818191908426215; s = sin(phi);
            return log(sin(phi) / cos(phi) + 1 / cos(phi)) - e * 0.5 * log((1 + e * s) / (1 - e * s)); }
        { pi = atan2(0, -1); a = 6378137.0; pitch = 25.4 * 15 / sqrt(w * w + h * h);
          clon = $4; clat = $5; scale = $7;
          perpixel = scale * pitch / 1000.0;
          dx = a * (lon - clon) * pi / 180; dy = a * (psi(lat * pi / 180) - psi(clat * pi / 180));
          printf "%d %d\n", w / 2 + dx / perpixel + 0.5, h / 2 - dy / perpixel + 0.5 }'
}

session_shoot() {
    DISPLAY=":$display" "$screenshot" "$1" || fail "the screenshot $1 could not be taken."
    echo "Wrote $1"
}

session_settings() {
    local more=${1:+,$1}
    sqlite3 "$pilot/.velkor.cfg" "CREATE TABLE IF NOT EXISTS config(key TEXT NOT NULL UNIQUE,val TEXT,\
PRIMARY KEY(key)); INSERT OR REPLACE INTO config(key,val) VALUES ('Agreement','1'),('PosDev','1'),\
('WifiHost','127.0.0.1'),('WifiPort','$port'),('AisEnabled','0')$more;" || fail "the settings could not be stored."
}

session_display() {
    session_width=$1
    session_height=$2
    mkfifo "$folder/display"
    Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
    server=$!
    display=""
    read -r -t 60 display <"$folder/display" || true
    [ -n "$display" ] || fail "the virtual X server did not start: $(cat "$folder/server.log")"
}

session_program() {
    reports=$folder/reports
    : >"$reports"
    env DISPLAY=":$display" XDG_RUNTIME_DIR="$folder/runtime" HELMWARD_LOOPBACK_ONLY=1 \
        HELMWARD_TEST_REPORTS="$reports" SDL_VIDEODRIVER=x11 "$folder/helmward" >"$folder/program.out" \
        2>"$folder/program.err" &
    program_pid=$!
}

session_last_chart() {
    grep '^chart ' "$reports" | tail -n 1 || true
}

session_wait_chart() {
    first_chart=""
    for _ in $(seq 1 1800); do
        first_chart=$(session_last_chart)
        [ -n "$first_chart" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the program drew no chart: $(tail -n 5 "$folder/program.err")"
}

# The centre of a "chart" report: its fourth and fifth words.
session_centre_of() {
    echo "$1" | cut -d' ' -f4-5
}

session_wait_centred() {
    local start
    start=$(session_centre_of "$first_chart")
    for _ in $(seq 1 600); do
        centred_chart=$(session_last_chart)
        [ "$(session_centre_of "$centred_chart")" != "$start" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the chart did not centre on the own ship: $(tail -n 5 "$folder/program.err")"
}

session_end_program() {
    local status=0
    kill -INT "$program_pid"
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 5 "$folder/program.err")"
}

session_pixel_of() {
    echo "$1" | awk -v lon="$2" -v lat="$3" -v w="$width" -v h="$height" '
        function psi(phi,   e, s) { e = 0.0818191908426215; s = sin(phi);
            return log(sin(phi) / cos(phi) + 1 / cos(phi)) - e * 0.5 * log((1 + e * s) / (1 - e * s)); }
        { pi = atan2(0, -1); a = 6378137.0; pitch = 25.4 * 15 / sqrt(w * w + h * h);
          clon = $4; clat = $5; scale = $7;
          perpixel = scale * pitch / 1000.0 / cos(clat * pi / 180);
          dx = a * (lon - clon) * pi / 180; dy = a * (psi(lat * pi / 180) - psi(clat * pi / 180));
          printf "%d %d\n", w / 2 + dx / perpixel + 0.5, h / 2 - dy / perpixel + 0.5 }'
}

session_wait_until() {
    local left=$(($1 - (SECONDS - started)))
    if [ "$left" -gt 0 ]; then
        sleep "$left"
    fi
}

session_shoot() {
    DISPLAY=":$display" "$screenshot" "$output/$1" || fail "the screenshot $1 could not be taken."
    echo "Wrote $output/$1"
}

session_shots_begin() {
    session_tools "$1" ""
    session_commands "" Xvfb sqlite3 xdotool awk
    session_begin
    cells_out=$work/cells
    mkdir -p "$cells_out"
    session_cells "$cells_out"
    mkdir -p "$output"
}

session_shots_run() {
    mkdir -p "$work/$1"
    session_program_folder "$work/$1"
    cp -r "$cells_out/." "$pilot/data/"
    session_view "$3" "$4" "$5"
    session_replay --wait-seconds 600 "$root/tools/nmea-replay/$2"
    session_settings "$6"
    session_display "$width" "$height"
    session_program
    session_wait_chart
}

session_release_centred() {
    session_release
    started=$SECONDS
    session_wait_centred
    sleep 3
}

session_pick() {
    local place
    place=$(session_pixel_of "$(session_last_chart)" "$1" "$2")
    echo "Picking the ship at $place"
    # shellcheck disable=SC2086  # x and y
    DISPLAY=":$display" xdotool mousemove $place click 1
}
