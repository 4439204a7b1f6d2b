#!/usr/bin/env bash
# How the release program ends while another program holds today's history day file: the program on a virtual X
# server of its own, the crossing recording (tools/nmea-replay/crossing.nmea, looped) served by the replay tool to the
# network position source. Once the day file has rows, a second process holds it in an exclusive SQLite transaction
# (as a backup or an sqlite3 shell would): the recorder says it is locked and keeps the rows. Then one of these ends:
#
#   held-second-term   the file held throughout; SIGTERM, and a second SIGTERM 0.3 s later, during the stop's tries:
#                      status 143, and the second signal's line names the kept rows that end loses;
#   let-go-second-term the file let go 1.0 s after the first SIGTERM, a second SIGTERM at 0.5 s: the same, the rows
#                      the stop's tries would have written named as lost;
#   retry-due-at-term  the file let go 3 s after the "is locked" line, SIGTERM 8.9 s after that line: the recorder's
#                      regular try of the file, 10 s after the one that failed (which waited 1 s for the lock before
#                      the line), comes due as the program ends, with the replay's next fix. Status 0, the rows
#                      written, and the line says they could be written at the recorder's stop, nothing of recording
#                      on, whichever try wrote them. A run in which the regular try wrote the file before the
#                      signal came (the line seen first) is said to have missed its aim and checked only for its
#                      status; <end>-<n>.missed marks it.
#
#   tools/screenshot/held-day-file-stop.sh [build folder] [output folder] [runs of each] [end...]
#
# The build folder (default build/) must hold the program, the replay tool, the screenshot tool, the screen-size and
# sample-view tools and the cell compiler. The output folder (default <build folder>/held-day-file-stop) receives, for
# each end and run <n>: <end>-<n>.err (the program's standard error), <end>-<n>.status (its exit status) and
# <end>-<n>.png (the screen while the file is held, with the toast that says so). Each run is checked as said above;
# the script exits with 1 when a run does not end so, saying which. Runs of each end: 1 unless given; the ends named
# after it, or all three.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/held-day-file-stop}")
runs=${3:-1}
ends=("${@:4}")
[ "${#ends[@]}" -gt 0 ] || ends=(held-second-term let-go-second-term retry-due-at-term)
width=1280
height=800

session_name=held-day-file-stop.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" ""
session_commands "" Xvfb sqlite3 python3

holder_pid=""
stop_holder() {
    if [ -n "$holder_pid" ]; then
        kill "$holder_pid" 2>/dev/null || true
        wait "$holder_pid" 2>/dev/null || true
        holder_pid=""
    fi
}

session_begin
trap 'stop_holder; session_stop; rm -rf "$work"' EXIT

mkdir -p "$output"

line_prefix="Helmward - Corvane: the history day file "

# The time in microseconds.
now_us() {
    echo "${EPOCHREALTIME/./}"
}

# Sleeps until a moment (now_us).
sleep_until() {
    local left=$(($1 - $(now_us)))
    if [ "$left" -gt 0 ]; then
        sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
    fi
}

# Waits for the program to end; its status in $ended.
wait_end() {
    ended=0
    wait "$program_pid" || ended=$?
    program_pid=""
}

run_end() {
    local end=$1 run=$2 name="$1-$2" day_file="" locked_at
    session_prepare "$work/$name" -5.067 15.075 60000
    session_start "" --loop "$root/tools/nmea-replay/crossing.nmea"
    session_release

    # Today's day file with its first own rows.
    for _ in $(seq 1 300); do
        day_file=$(find "$pilot/hisdb" -name '*.hdb' | head -n 1)
        if [ -n "$day_file" ] && [ "$(sqlite3 "$day_file" 'SELECT count(*) FROM own' 2>/dev/null || echo 0)" -gt 0 ]; then
            break
        fi
        sleep 0.1
    done
    [ -n "$day_file" ] || fail "$name: no day file was written."

    python3 -c '
import sqlite3, sys, time
connection = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
connection.execute("BEGIN EXCLUSIVE")
print("held", flush=True)
time.sleep(3600)
' "$day_file" >"$folder/holder.out" &
    holder_pid=$!
    for _ in $(seq 1 100); do
        grep -q held "$folder/holder.out" && break
        sleep 0.1
    done
    grep -q held "$folder/holder.out" || fail "$name: the day file could not be held."
    session_wait_said "$line_prefix$day_file is locked by another program"
    locked_at=$(now_us)
    sleep 3
    session_shoot "$output/$name.png"

    case $end in
    held-second-term)
        sleep 10
        kill -TERM "$program_pid"
        sleep 0.3
        kill -TERM "$program_pid" 2>/dev/null || true
        wait_end
        stop_holder
        ;;
    let-go-second-term)
        sleep 10
        kill -TERM "$program_pid"
        local term_at
        term_at=$(now_us)
        sleep_until $((term_at + 500000))
        kill -TERM "$program_pid" 2>/dev/null || true
        sleep_until $((term_at + 1000000))
        stop_holder
        wait_end
        ;;
    retry-due-at-term)
        stop_holder
        # Watched until the signal: a regular try that writes the file before it is not what this end is about.
        missed=0
        while [ "$(now_us)" -lt $((locked_at + 8900000)) ]; do
            if grep -qF "$line_prefix$day_file can be written again" "$folder/program.err"; then
                missed=1
                break
            fi
            sleep 0.01
        done
        if grep -qF "$line_prefix$day_file can be written again" "$folder/program.err"; then
            missed=1
        fi
        kill -TERM "$program_pid"
        wait_end
        ;;
    *) fail "no end $end: held-second-term, let-go-second-term or retry-due-at-term." ;;
    esac
    cp "$folder/program.err" "$output/$name.err"
    echo "$ended" >"$output/$name.status"

    case $end in
    held-second-term | let-go-second-term)
        [ "$ended" -eq 143 ] || fail "$name: status $ended, not 143."
        grep -E "^A further termination signal while the program ends: it ends at once; the [0-9]+ history rows? kept \
and not yet written into (its|their) day file (is|are) lost(, and so is the static data of [0-9]+ ships? kept with \
them)?\.$" "$output/$name.err" ||
            fail "$name: the end at once did not name the rows it loses: $(tail -n 3 "$output/$name.err")"
        ;;
    retry-due-at-term)
        [ "$ended" -eq 0 ] || fail "$name: status $ended, not 0."
        if [ "$missed" -eq 1 ]; then
            touch "$output/$name.missed"
            echo "$name: status $ended; the regular try wrote the file before the signal, the run missed its aim"
            session_stop
            return 0
        fi
        grep -F "$line_prefix$day_file could be written at the recorder's stop; the " "$output/$name.err" ||
            fail "$name: the stop did not say the kept rows were written: $(tail -n 3 "$output/$name.err")"
        if grep -F "recorded from now on" "$output/$name.err"; then
            fail "$name: the stop said the day's traffic is recorded from now on."
        fi
        ;;
    esac
    echo "$name: status $ended"
    session_stop
}

for end in "${ends[@]}"; do
    for run in $(seq 1 "$runs"); do
        run_end "$end" "$run"
    done
done
