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
# Parallel build and test jobs: every core unless HELMWARD_JOBS says otherwise (on a shared machine).
jobs=${HELMWARD_JOBS:-$(nproc 2>/dev/null || echo 2)}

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

# Sample charts for a new user: when the program's chart data folder holds no chart, the ECDIS Chart 1 cells beside
# the checkout (../shared/data/enc/ECDIS_Chart_1, or HELMWARD_SAMPLE_S57) are compiled into it and the program is
# told to start on them. Without those cells the program starts on the no-data background.
sample_charts() {
    local build=$1
    local work="$build/program/Velkor.Pilot"
    local data="$work/data"
    local cells=${HELMWARD_SAMPLE_S57:-$root/../shared/data/enc/ECDIS_Chart_1}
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

command=${1:-}
case "$command" in
deps)
    install_packages
    ;;
run)
    install_packages
    configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=Release -DHELMWARD_TESTS=OFF -DHELMWARD_BENCH=OFF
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
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): starting helmward on a virtual X server (1920x1080)."
    if ! stored=$("$root/build/program/screen-size/helmward_screen_size" "$root/build/program/Velkor.Pilot" "$inches"); then
        echo "HELMWARD_SCREEN_INCHES=$inches could not be stored as the screen size." >&2
        exit 2
    fi
    case "$stored" in
    kept*) echo "Screen size: ${stored#kept } inches, stored before (the first start's question is not asked)." ;;
    *) echo "Screen size: $inches inches (HELMWARD_SCREEN_INCHES, default 15), stored for the first start." ;;
    esac
    echo "A screenshot of the virtual screen is written to $screen_png every 5 seconds."
    export SDL_VIDEODRIVER=x11
    export HELMWARD_PROGRAM="$root/build/program/helmward"
    export HELMWARD_SCREENSHOT="$root/build/tools/screenshot/helmward_screenshot"
    export HELMWARD_SCREEN_PNG="$screen_png"
    # Inside the virtual server: the program in the foreground (a background job of a script would ignore Ctrl+C's
    # SIGINT), the screenshot loop beside it, ended when the program ends.
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
        shell=$$
        (
            while sleep 5 && kill -0 "$shell" 2>/dev/null; do
                "$HELMWARD_SCREENSHOT" "$HELMWARD_SCREEN_PNG" || true
            done
        ) &
        shots=$!
        status=0
        "$HELMWARD_PROGRAM" || status=$?
        kill "$shots" 2>/dev/null
        wait "$shots" 2>/dev/null
        exit "$status"'
    ;;
test)
    install_packages
    sanitizer_compilers
    timed "configure build-test" cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DHELMWARD_SANITIZE=ON -DHELMWARD_WERROR=ON
    timed "build build-test (AddressSanitizer, UndefinedBehaviorSanitizer)" cmake --build "$root/build-test" -j "$jobs"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export HELMWARD_LOOPBACK_ONLY=1
    timed "tests in build-test" ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs" --timeout 600

    # The threaded tests once more under ThreadSanitizer, in their own build folder: only the suites that name
    # threaded tests and the libraries they link are built, and only the tests labelled "threaded" run.
    timed "configure build-tsan" cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DHELMWARD_TSAN=ON -DHELMWARD_BENCH=OFF
    timed "build build-tsan (ThreadSanitizer)" cmake --build "$root/build-tsan" --target threaded_tests -j "$jobs"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp}
    # That build compiles only the sources that may hold a threaded test, chosen by the tests' names: it must register
    # every test the first build labels threaded. (Its whole shuffled runs of the threaded tests, labelled "shuffled"
    # as well, have no threaded twin in build-test, whose shuffled runs take every test.)
    threaded_names() {
        (cd "$1" && ctest -N -L threaded -LE shuffled | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
    }
    if ! missing=$(diff <(threaded_names "$root/build-test") <(threaded_names "$root/build-tsan")); then
        echo "The ThreadSanitizer build does not register the same threaded tests as build-test:" >&2
        echo "$missing" >&2
        exit 1
    fi
    timed "threaded tests in build-tsan" ctest --test-dir "$root/build-tsan" -L threaded --no-tests=error \
        --output-on-failure -j "$jobs" --timeout 600
    ;;
fuzz)
    install_packages
    CC=clang CXX=clang++ configure_and_build "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DHELMWARD_FUZZ=ON -DHELMWARD_SANITIZE=ON -DHELMWARD_TESTS=OFF -DHELMWARD_BENCH=OFF
    echo "Fuzz targets are in build-fuzz/; run one as: build-fuzz/tests/fuzz/fuzz_NAME CORPUS_DIR"
    ;;
*)
    echo "usage: scripts/helmward.sh run|test|deps|fuzz" >&2
    exit 2
    ;;
esac
