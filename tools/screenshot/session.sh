# shellcheck shell=bash disable=SC2154  # root, session_name, width and height are the sourcing script's
# The steps the screenshot scripts beside this file share to run the release program on a virtual X server of its
# own, each defined once here. A script sets `root` (the checkout), `session_name` (its name, said before every
# message), `width` and `height` (its screen) and sources this file. Each step that fails says so and ends the script
# with status 1.
#
#   fail MESSAGE...                 says "<session_name>: MESSAGE" on standard error and exits with 1.
#   session_tools BUILD HINT [TOOL...]
#                                   the tools in the build folder: $program, $replay, $screenshot, $screen_size,
#                                   $sample_view and $cell_compiler, and each TOOL (a path) the script needs beside
#                                   them; a missing one is said, HINT after "build it first".
#   session_commands HINT COMMAND...  the commands needed; one not installed is said, HINT after "is not installed".
#   session_begin                   the temporary folder $work (helmward-<script>.XXXXXX); when the script ends the
#                                   program, the replay and the server are stopped and the folder removed.
#   session_program_folder FOLDER   FOLDER for one run of the program ($folder): a hard link to the program (or a
#                                   copy) as FOLDER/helmward, since its working folder $pilot (FOLDER/Velkor.Pilot,
#                                   with its data folder) is made beside the executable as the system names it, and a
#                                   runtime folder of its own for the single-instance lock.
#   session_cells                   the compiled ECDIS Chart 1 cells in $pilot/data: the build folder's own working
#                                   folder's, or compiled from the shared data (HELMWARD_SAMPLE_S57 names the cells)
#                                   once a script into $work/cells.
#   session_view LON LAT SCALE      a 15-inch screen and the chart's view at LON LAT and 1:SCALE stored in $pilot.
#   session_prepare FOLDER LON LAT SCALE
#                                   the program's folder at FOLDER with the cells and the view.
#   session_route_list WRITER       the local route list ($pilot/userdb/localRoute.lst) written by WRITER.
#   session_replay ARGUMENT...      the replay tool with the arguments (after --wait-seconds 600) on a free loopback
#                                   port ($port), held (stopped) until session_release; its process $replay_pid.
#   session_settings VALUES         the agreement taken and the network position source on $port stored in $pilot's
#                                   settings, with VALUES (more "('Key','value')" pairs, or nothing) after them.
#   session_display                 a virtual X server of $width x $height that picks a free display ($display, its
#                                   number) and names it on a pipe once it accepts clients; its process $server.
#   session_program                 the program on $display, telling its state through its test reports
#                                   ($reports); its process $program_pid.
#   session_start SETTINGS REPLAY-ARGUMENT...
#                                   the replay held, the settings with SETTINGS, the server, the program and its
#                                   first "chart" report ($first_chart, waited for at most 180 s).
#   session_last_chart              prints the last "chart" report.
#   session_release                 lets the held replay go (from the script's second $started on) and waits (at most
#                                   60 s) for a "chart" report at another centre than $first_chart, as the own
#                                   ship's first fix makes it: $centred_chart.
#   session_wait_until SECOND       sleeps until SECOND seconds after $started.
#   session_wait_said TEXT          waits (at most 30 s) until the program has written TEXT on its standard error.
#   session_pixel_of REPORT LON LAT prints "x y", the window pixel of a position (degrees) on the chart of a "chart"
#                                   report, north up: the chart fills the $width x $height window, its centre at the
#                                   report's centre; the stored 15-inch screen gives the pixel's size, the scale true
#                                   at the centre's latitude.
#   session_move X Y                the pointer (xdotool) moved to the window pixel X Y.
#   session_click X Y               a click (xdotool) at the window pixel X Y.
#   session_pick LON LAT            a click on the place on the chart of the last "chart" report: $pick_x $pick_y.
#   session_shoot FILE              the screenshot of $display's whole screen into FILE (its folder made).
#   session_end_program             ends the program with SIGINT, expects status 0, and stops the replay and the
#                                   server.
#   session_stop                    stops the program, the replay and the server, whichever runs.

fail() {
    echo "$session_name: $*" >&2
    exit 1
}

session_tools() {
    local build=$1 hint=$2 tool
    shift 2
    program=$build/program/helmward
    replay=$build/tools/nmea-replay/helmward_nmea_replay
    screenshot=$build/tools/screenshot/helmward_screenshot
    screen_size=$build/program/screen-size/helmward_screen_size
    sample_view=$build/tools/sample-view/helmward_sample_view
    cell_compiler=$build/tools/cell-compiler/helmward_cell_compiler
    for tool in "$program" "$replay" "$screenshot" "$screen_size" "$sample_view" "$cell_compiler" "$@"; do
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

session_program_folder() {
    folder=$1
    ln "$(realpath "$program")" "$folder/helmward" 2>/dev/null || cp "$(realpath "$program")" "$folder/helmward"
    pilot=$folder/Velkor.Pilot
    mkdir -p "$pilot/data" "$folder/runtime"
    chmod 700 "$folder/runtime"
}

session_cells() {
    local compiled=$work/cells shared cells
    if [ -f "$session_build/program/Velkor.Pilot/data/cells.cat" ]; then
        compiled=$session_build/program/Velkor.Pilot/data
    elif [ ! -d "$compiled" ]; then
        shared=$root/../shared/data
        [ -d "$shared" ] || shared=$root/../../shared/data
        cells=${HELMWARD_SAMPLE_S57:-$shared/enc/ECDIS_Chart_1}
        compgen -G "$cells/*.000" >/dev/null ||
            fail "no ECDIS Chart 1 cells in $cells (HELMWARD_SAMPLE_S57 names them)."
        mkdir -p "$compiled"
        HELMWARD_LOOPBACK_ONLY=1 "$cell_compiler" "$cells" "$compiled" --quiet ||
            fail "the cells could not be compiled."
    fi
    cp -r "$compiled/." "$pilot/data/"
}

session_view() {
    "$screen_size" "$pilot" 15 >/dev/null || fail "the screen size could not be stored."
    "$sample_view" "$pilot" "$1" "$2" "$3" || fail "the chart's view could not be stored."
}

session_prepare() {
    mkdir -p "$1"
    session_program_folder "$1"
    session_cells
    session_view "$2" "$3" "$4"
}

session_route_list() {
    mkdir -p "$pilot/userdb"
    "$1" "$pilot/userdb/localRoute.lst" || fail "the route list could not be written."
}

session_replay() {
    HELMWARD_LOOPBACK_ONLY=1 "$replay" --tcp 0 --wait-seconds 600 "$@" >"$folder/replay.out" 2>"$folder/replay.err" &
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

session_settings() {
    local more=${1:+,$1}
    sqlite3 "$pilot/.velkor.cfg" "CREATE TABLE IF NOT EXISTS config(key TEXT NOT NULL UNIQUE,val TEXT,\
PRIMARY KEY(key)); INSERT OR REPLACE INTO config(key,val) VALUES ('Agreement','1'),('PosDev','1'),\
('WifiHost','127.0.0.1'),('WifiPort','$port'),('AisEnabled','0')$more;" || fail "the settings could not be stored."
}

session_display() {
    mkfifo "$folder/display"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
    server=$!
    display=""
    read -r -t 60 display <"$folder/display" || true
    [ -n "$display" ] || fail "the virtual X server did not start: $(cat "$folder/server.log")"
}

session_program() {
    reports=$folder/reports
    : >"$reports"
    # The runtime folder is the temporary folder too, where a start also looks for a copy holding the lock.
    env DISPLAY=":$display" XDG_RUNTIME_DIR="$folder/runtime" TMPDIR="$folder/runtime" HELMWARD_LOOPBACK_ONLY=1 \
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

session_start() {
    local settings=$1
    shift
    session_replay "$@"
    session_settings "$settings"
    session_display
    session_program
    session_wait_chart
}

# The centre of a "chart" report: its fourth and fifth words.
session_centre_of() {
    echo "$1" | cut -d' ' -f4-5
}

session_release() {
    local start
    kill -CONT "$replay_pid"
    started=$SECONDS
    start=$(session_centre_of "$first_chart")
    for _ in $(seq 1 600); do
        centred_chart=$(session_last_chart)
        [ "$(session_centre_of "$centred_chart")" != "$start" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the chart did not centre on the own ship: $(tail -n 5 "$folder/program.err")"
}

session_wait_until() {
    local left=$(($1 - (SECONDS - started)))
    if [ "$left" -gt 0 ]; then
        sleep "$left"
    fi
}

session_wait_said() {
    for _ in $(seq 1 3000); do
        grep -qF -- "$1" "$folder/program.err" && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.01
    done
    grep -qF -- "$1" "$folder/program.err" || fail "no line \"$1\": $(tail -n 5 "$folder/program.err")"
}

# The report's centre is its fourth and fifth words, the scale its seventh. The chart is a Mercator projection whose
# scale is true at the centre's latitude, so a pixel spans the scale's ground distance divided by the cosine of that
# latitude in the projection's metres.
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

session_move() {
    DISPLAY=":$display" xdotool mousemove "$1" "$2"
}

session_click() {
    DISPLAY=":$display" xdotool mousemove "$1" "$2" click 1
}

session_pick() {
    read -r pick_x pick_y < <(session_pixel_of "$(session_last_chart)" "$1" "$2")
    echo "Picking the ship at $pick_x $pick_y"
    session_click "$pick_x" "$pick_y"
}

session_shoot() {
    mkdir -p "$(dirname "$1")"
    DISPLAY=":$display" "$screenshot" "$1" || fail "the screenshot $1 could not be taken."
    echo "Wrote $1"
}

session_end_program() {
    local status=0
    kill -INT "$program_pid"
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 5 "$folder/program.err")"
    session_stop
}
