#!/usr/bin/env bash
# Sets up, builds and runs Helmward on Debian 12.
#
#   scripts/helmward.sh run    install what is missing, build the program, run it (on a virtual X server when there
#                              is no display)
#   scripts/helmward.sh test   install what is missing, build with the sanitizers, run every test (and every suite
#                              executable once more whole in one process, its tests shuffled); then build the
#                              threaded tests with ThreadSanitizer into build-tsan/ and run them
#   scripts/helmward.sh deps   only install what is missing
#   scripts/helmward.sh fuzz   build the fuzz targets with clang and libFuzzer into build-fuzz/
#
# Every step is idempotent: a second run installs nothing and rebuilds only what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Parallel build and test jobs: every core unless HELMWARD_JOBS says otherwise (on a shared machine). The tests run
# twice as many at a time: most of them spend much of their time waiting (on a virtual X server, a socket, a clock
# that runs with real time), and every test must hold under that load.
jobs=${HELMWARD_JOBS:-$(nproc 2>/dev/null || echo 2)}
test_jobs=$((jobs * 2))

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$root/scripts/packages.txt")
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The public data the build reads from beside the checkout (README.md, "Set up and run"), checked before anything is
# installed or built. The S-52 presentation library in DAI form is required: HELMWARD_S52_DAI names it, else the
# build folder's configured one, else ../shared/data/s52/PresLib_e4.0.0.dai beside the checkout. The ECDIS Chart 1
# cells are optional: HELMWARD_SAMPLE_S57 names their folder, else ../shared/data/enc/ECDIS_Chart_1. The paths found
# are passed to the configure step in cmake_data_options.
shared_data=$root/../shared/data
if [ ! -d "$shared_data" ] && [ -d "$root/../../shared/data" ]; then
    shared_data=$root/../../shared/data # a git worktree under a folder of worktrees
fi
cmake_data_options=()

configured_value() {
    local cache=$1/CMakeCache.txt name=$2
    [ -f "$cache" ] && sed -n "s/^$name:[A-Z]*=//p" "$cache" | head -n 1
    return 0
}

check_shared_data() {
    local build=$1 mode=$2
    local dai=${HELMWARD_S52_DAI:-}
    if [ -n "$dai" ]; then
        cmake_data_options+=("-DHELMWARD_S52_DAI=$(realpath -m "$dai")")
    else
        dai=$(configured_value "$build" HELMWARD_S52_DAI)
        if [ -z "$dai" ] || [ ! -f "$dai" ]; then
            dai=$shared_data/s52/PresLib_e4.0.0.dai
            cmake_data_options+=("-DHELMWARD_S52_DAI=$(realpath -m "$dai")")
        fi
    fi
    if [ ! -f "$dai" ]; then
        cat >&2 <<EOF_MISSING
Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai.
Looked for: $(realpath -m "$dai")
What it is: the IHO's ECDIS presentation library (colours, symbols, line styles, patterns and look-up tables) in its
published text exchange form. The build makes the program's built-in presentation library from it and cannot go on
without it.
Where to get it: the IHO (International Hydrographic Organization, iho.int) publishes it among the digital files of
S-52 Annex A, Presentation Library Edition 4.0.
To fix: put it at $(realpath -m "$shared_data")/s52/PresLib_e4.0.0.dai (the shared data folder beside the checkout),
or name it: HELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai scripts/helmward.sh $mode
EOF_MISSING
        exit 2
    fi
    local cells=${HELMWARD_SAMPLE_S57:-$shared_data/enc/ECDIS_Chart_1}
    if [ "$mode" = test ] && [ -n "${HELMWARD_SAMPLE_S57:-}" ]; then
        cmake_data_options+=("-DHELMWARD_CHART1_S57=$(realpath -m "$cells")")
    elif [ "$mode" = test ] && [ -n "$(configured_value "$build" HELMWARD_CHART1_S57)" ]; then
        cells=$(configured_value "$build" HELMWARD_CHART1_S57)
    fi
    if [ "$mode" != fuzz ] && ! compgen -G "$cells/*.000" >/dev/null; then
        echo "Not found: the ECDIS Chart 1 test cells (S-57 files *.000) in $(realpath -m "$cells")."
        echo "They are optional: six S-57 cells of a fictitious coast that the IHO publishes with S-52 Presentation"
        echo "Library Edition 4.0 (iho.int). Put them there, or name their folder with HELMWARD_SAMPLE_S57=/folder."
        if [ "$mode" = run ]; then
            echo "Without them the program starts on the plain no-data background."
        else
            echo "Without them the tests, sessions and pictures that need real charts are left out."
        fi
    fi
}

# Sample charts for a new user: when the program's chart data folder holds no chart, the ECDIS Chart 1 cells beside
# the checkout (../shared/data/enc/ECDIS_Chart_1, or HELMWARD_SAMPLE_S57) are compiled into it and the program is
# told to start on them. Without those cells the program starts on the no-data background.
sample_charts() {
    local build=$1
    local work="$build/program/Velkor.Pilot"
    local data="$work/data"
    local cells=${HELMWARD_SAMPLE_S57:-$shared_data/enc/ECDIS_Chart_1}
    if [ -f "$data/cells.cat" ] || compgen -G "$data/*.znc" >/dev/null || compgen -G "$data/*.ZNC" >/dev/null; then
        return
    fi
    if ! compgen -G "$cells/*.000" >/dev/null; then
        echo "No charts in $data and no sample cells in $cells: the chart shows the no-data background."
        return
    fi
    echo "No charts in $data: compiling the sample charts of $cells into it."
    mkdir -p "$data"
    if ! HELMWARD_LOOPBACK_ONLY=1 "$build/tools/cell-compiler/helmward_cell_compiler" "$cells" "$data" --quiet; then
        echo "Some sample cells could not be compiled; the program shows what was." >&2
    fi
    if [ -f "$data/cells.cat" ]; then
        # The middle of the Chart 1 panels at 1:60,000.
        "$build/tools/sample-view/helmward_sample_view" "$work" -5.067 15.075 60000 ||
            echo "The sample charts' view could not be stored; pan to 5°04'W 15°04'N to see them." >&2
    fi
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

# The test command's phases report their wall time and the CPU time of what they ran (user and system seconds of
# every process, summed): the CPU time over the cores of a machine tells how long the phase takes there.
TIMEFORMAT='%R s wall, %U s user, %S s system'
timed() {
    echo "== $1"
    shift
    local status=0
    time "$@" || status=$?
    return $status
}

# The sanitizer builds take clang where it is installed: it compiles the test build in two thirds of the time GCC
# takes. CC and CXX override it; a build folder keeps the compiler it was first configured with.
sanitizer_compilers() {
    if [ -z "${CC:-}" ] && [ -z "${CXX:-}" ] && command -v clang >/dev/null && command -v clang++ >/dev/null; then
        export CC=clang CXX=clang++
    fi
}

# A field of the record a run on a virtual X server keeps in the build folder ("<name> <value>" lines).
record_field() {
    [ -f "$1" ] && sed -n "s/^$2 //p" "$1" | head -n 1
    return 0
}

# "<pid> <display>" of the program an earlier run command started on a virtual X server, while it and its server
# still run; nothing (status 1) otherwise.
running_virtual_copy() {
    local record=$1 pid display server executable
    pid=$(record_field "$record" program)
    display=$(record_field "$record" display)
    server=$(record_field "$record" server)
    if [ -z "$pid" ] || [ -z "$display" ] || [ -z "$server" ] || ! kill -0 "$server" 2>/dev/null; then
        return 1
    fi
    # The process is this build's program (a program rebuilt since it started reads "(deleted)").
    executable=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
    [ "${executable% (deleted)}" = "$(realpath -m "$root/build/program/helmward")" ] || return 1
    echo "$pid $display"
}

# How to reach the program on a virtual X server from this machine.
way_in() {
    local display=$1
    cat <<EOF_WAY_IN
To work it from this machine, give X tools that display (Debian package xdotool), e.g. a tap in the middle and a zoom in:
  DISPLAY=$display xdotool mousemove 960 540 click 1
  DISPLAY=$display xdotool key z
To see it live, attach a VNC server to that display (Debian package x11vnc) and point a VNC viewer at it:
  x11vnc -display $display -localhost -nopw -forever -shared
  It serves 127.0.0.1 only, on the port it prints as PORT= (5900 when free): a VNC viewer here connects to
  localhost:0 (port 5900); from another machine, tunnel it: ssh -L 5900:localhost:5900 <this machine>.
EOF_WAY_IN
}

command=${1:-}
case "$command" in
deps)
    install_packages
    ;;
run)
    check_shared_data "$root/build" run
    install_packages
    configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=Release -DHELMWARD_TESTS=OFF -DHELMWARD_BENCH=OFF \
        "${cmake_data_options[@]}"
    sample_charts "$root/build"
    # Nothing connects anywhere but loopback from here (the program's online services stay unreachable).
    export HELMWARD_LOOPBACK_ONLY=${HELMWARD_LOOPBACK_ONLY:-1}
    if [ -n "${DISPLAY:-}" ]; then
        export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}
        exec "$root/build/program/helmward"
    fi
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-wayland}
        exec "$root/build/program/helmward"
    fi
    # No screen: the program runs on a virtual X server (stop it with Ctrl+C). Nobody could answer the first start's
    # screen-size question there, so a stated size is stored first (a size stored before is kept), and a screenshot
    # of the virtual screen is written every few seconds for as long as the program runs.
    inches=${HELMWARD_SCREEN_INCHES:-15}
    screen_png="$root/build/helmward-screen.png"
    # While the program runs on a virtual X server, the build folder says where: the display, the program's process
    # and the server's, and the screenshot. A second run command reads it to say where the running copy is.
    record="$root/build/virtual-screen.txt"
    export SDL_VIDEODRIVER=x11
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset)."
    if read -r running_pid running_display < <(running_virtual_copy "$record"); then
        # A second start brings the running copy to the front and ends; it needs a display to get that far, and takes
        # the one the running copy is on (which is where any box it opens is seen).
        echo "helmward already runs on the virtual X server $running_display (pid $running_pid, started by an" \
            "earlier run command): this start brings it to the front."
        export DISPLAY=$running_display
        unset XAUTHORITY
        status=0
        "$root/build/program/helmward" || status=$?
        if [ "$status" -eq 0 ]; then
            echo "The running copy (pid $running_pid) was brought to the front on display $running_display; its" \
                "screenshot is $screen_png (every 5 seconds)."
            way_in "$running_display"
        else
            echo "This start ended with status $status (said above); the copy that runs (pid $running_pid) stays on" \
                "display $running_display, its screenshot $screen_png." >&2
        fi
        exit "$status"
    fi
    echo "Starting helmward on a virtual X server (1920x1080)."
    if ! stored=$("$root/build/program/screen-size/helmward_screen_size" "$root/build/program/Velkor.Pilot" "$inches"); then
        echo "HELMWARD_SCREEN_INCHES=$inches could not be stored as the screen size." >&2
        exit 2
    fi
    case "$stored" in
    kept*) echo "Screen size: ${stored#kept } inches, stored before (the first start's question is not asked)." ;;
    *) echo "Screen size: $inches inches (HELMWARD_SCREEN_INCHES, default 15), stored for the first start." ;;
    esac
    # The virtual X server runs in a session of its own, away from the terminal: Ctrl+C (SIGINT to the terminal's
    # foreground job) reaches this script and the program, which ends as its quit does (the view saved, status 0),
    # and the server is stopped after it. The server picks a free display and names it on a pipe once it accepts
    # clients.
    xwork=$(mktemp -d "${TMPDIR:-/tmp}/helmward-xvfb.XXXXXX")
    server=""
    shots=""
    # shellcheck disable=SC2317  # called by the EXIT trap
    stop_virtual_screen() {
        if [ -n "$shots" ]; then
            kill "$shots" 2>/dev/null || true
            wait "$shots" 2>/dev/null || true
        fi
        if [ -n "$server" ]; then
            # The record goes with the server it names.
            if [ "$(record_field "$record" server)" = "$server" ]; then
                rm -f "$record"
            fi
            kill "$server" 2>/dev/null || true
            wait "$server" 2>/dev/null || true
        fi
        rm -rf "$xwork"
    }
    trap stop_virtual_screen EXIT
    mkfifo "$xwork/display"
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$xwork/display" 2>"$xwork/server.log" &
    server=$!
    display=""
    read -r -t 60 display <"$xwork/display" || true
    if [ -z "$display" ]; then
        echo "The virtual X server did not start:" >&2
        cat "$xwork/server.log" >&2 || true
        exit 1
    fi
    export DISPLAY=":$display"
    unset XAUTHORITY
    echo "The virtual X server is display $DISPLAY. A screenshot of it is written to $screen_png every 5 seconds."
    way_in "$DISPLAY"
    # The screenshot loop beside the program (a background job: Ctrl+C does not reach it), ended with the server.
    (
        while sleep 5; do
            "$root/build/tools/screenshot/helmward_screenshot" "$screen_png" || true
        done
    ) &
    shots=$!
    # The program in the foreground, so that Ctrl+C reaches it; the record names its process (the subshell's, which
    # the program takes over).
    status=0
    (
        printf 'display %s\nprogram %s\nserver %s\nscreenshot %s\n' "$DISPLAY" "$BASHPID" "$server" "$screen_png" \
            >"$record.new" && mv -f "$record.new" "$record"
        exec "$root/build/program/helmward"
    ) || status=$?
    exit "$status"
    ;;
test)
    check_shared_data "$root/build-test" test
    install_packages
    sanitizer_compilers
    # Only what the tests run is built (HELMWARD_TESTED_ONLY): the benchmarks, pictures, sheets and soak runs are
    # built when named (docs/testing.md), and in the release build with the tests (docs/benchmarks.md).
    timed "configure build-test" cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DHELMWARD_SANITIZE=ON -DHELMWARD_WERROR=ON -DHELMWARD_TESTED_ONLY=ON "${cmake_data_options[@]}"
    # The checks that read the sources alone (the include layering, the X headers through their one header, the
    # includes the precompiled header would lend) come first: they need no build and take seconds.
    timed "source checks" ctest --test-dir "$root/build-test" -L '^sources$' --no-tests=error --output-on-failure \
        -j "$jobs"
    timed "build build-test (AddressSanitizer, UndefinedBehaviorSanitizer)" cmake --build "$root/build-test" -j "$jobs"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export HELMWARD_LOOPBACK_ONLY=1
    timed "tests in build-test" ctest --test-dir "$root/build-test" --output-on-failure -j "$test_jobs" --timeout 600 \
        -LE '^sources$'

    # The threaded tests once more under ThreadSanitizer, in their own build folder: only the suites that name
    # threaded tests and the libraries they link are built, and only the tests labelled "threaded" run.
    timed "configure build-tsan" cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DHELMWARD_TSAN=ON -DHELMWARD_BENCH=OFF "${cmake_data_options[@]}"
    timed "build build-tsan (ThreadSanitizer)" cmake --build "$root/build-tsan" --target threaded_tests -j "$jobs"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp}
    # That build compiles only the sources that may hold a threaded test, chosen by the tests' names: it must register
    # every test the first build labels threaded. (Its whole shuffled runs of the threaded tests, labelled "shuffled"
    # as well, have no threaded twin in build-test, whose shuffled runs take every test.)
    # (Listed from a folder of their own, so that build-test's log of its run, Testing/Temporary/LastTest.log, stays.)
    threaded_names() {
        "$root/scripts/list-tests.sh" "$1" -N -L threaded -LE shuffled | sed -n 's/^ *Test *#[0-9]*: //p' | sort
    }
    if ! unlike=$(diff <(threaded_names "$root/build-test") <(threaded_names "$root/build-tsan")); then
        echo "The ThreadSanitizer build does not register the same threaded tests as build-test:" >&2
        echo "$unlike" >&2
        exit 1
    fi
    timed "threaded tests in build-tsan" ctest --test-dir "$root/build-tsan" -L threaded --no-tests=error \
        --output-on-failure -j "$test_jobs" --timeout 600
    ;;
fuzz)
    check_shared_data "$root/build-fuzz" fuzz
    install_packages
    CC=clang CXX=clang++ configure_and_build "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DHELMWARD_FUZZ=ON -DHELMWARD_SANITIZE=ON -DHELMWARD_TESTS=OFF -DHELMWARD_BENCH=OFF \
        "${cmake_data_options[@]}"
    echo "Fuzz targets are in build-fuzz/; run one as: build-fuzz/tests/fuzz/fuzz_NAME CORPUS_DIR"
    ;;
*)
    echo "usage: scripts/helmward.sh run|test|deps|fuzz" >&2
    exit 2
    ;;
esac
