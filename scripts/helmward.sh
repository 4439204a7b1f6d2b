#!/usr/bin/env bash
# Sets up, builds and runs Helmward on Debian 12.
#
#   scripts/helmward.sh run    install what is missing, build the program, run it
#   scripts/helmward.sh test   install what is missing, build with the sanitizers, run every test
#   scripts/helmward.sh deps   only install what is missing
#   scripts/helmward.sh fuzz   build the fuzz targets with clang and libFuzzer into build-fuzz/
#
# Every step is idempotent: a second run installs nothing and rebuilds only what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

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

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
}

command=${1:-}
case "$command" in
deps)
    install_packages
    ;;
run)
    install_packages
    configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=Release -DHELMWARD_TESTS=OFF -DHELMWARD_BENCH=OFF
    if [ -x "$root/build/app/helmward" ]; then
        exec "$root/build/app/helmward"
    fi
    echo "The libraries are built; the helmward program itself does not exist yet, so there is nothing to run."
    ;;
test)
    install_packages
    configure_and_build "$root/build-test" -DCMAKE_BUILD_TYPE=Debug -DHELMWARD_SANITIZE=ON -DHELMWARD_WERROR=ON
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export HELMWARD_LOOPBACK_ONLY=1
    cd "$root/build-test"
    ctest --output-on-failure -j "$jobs" --timeout 600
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
