# shellcheck shell=bash disable=SC2154  # root and session_name are the sourcing script's
# What the screenshot scripts (main-screen.sh, docking-shots.sh, held-day-file-stop.sh) share to run the release
# program on a virtual X server of its own, sourced by them after they set `root` (the checkout) and `session_name`
# (the script's name, said before every message). Each step that fails says so and ends the script with status 1.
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
#   session_release                 lets the held replay run.
#   session_wait_centred            waits (at most 60 s) for a "chart" report at another centre than $first_chart,
#                                   as the own ship's first fix makes it: $centred_chart.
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
}

session_settings() {
    local more=${1:+,$1}
    sqlite3 "$pilot/.velkor.cfg" "CREATE TABLE IF NOT EXISTS config(key TEXT NOT NULL UNIQUE,val TEXT,\
PRIMARY KEY(key)); INSERT OR REPLACE INTO config(key,val) VALUES ('Agreement','1'),('PosDev','1'),\
('WifiHost','127.0.0.1'),('WifiPort','$port'),('AisEnabled','0')$more;" || fail "the settings could not be stored."
}

session_display() {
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
