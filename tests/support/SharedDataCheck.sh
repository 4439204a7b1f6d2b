#!/usr/bin/env bash
# What a new checkout without the public data beside it meets: a configure stops before anything else with the
# missing presentation library named, what it is, where to get it and the option that points elsewhere; without the
# Chart 1 cells it says what is left out; and scripts/helmward.sh run and test stop with status 2 and the same news
# before they install or build anything.
#
#   SharedDataCheck.sh <source folder>
#
# Works on a copy of the files that decide it (the top CMakeLists.txt, cmake/SharedData.cmake, the script and its
# package list) in a temporary folder, so nothing of the real checkout or of the machine is touched. The checks run
# twice: in the temporary folder the environment gives, and in one of a long name below it (as a per-user temporary
# folder has), where CMake wraps its messages so that a path stands on a line of its own. A message is matched as the
# reader sees it, whatever its line breaks: runs of spaces and line breaks count as one space.
set -uo pipefail

source_dir=$1
outer=$(mktemp -d)
trap 'rm -rf "$outer"' EXIT
long_temporary=$outer/a-temporary-folder-whose-name-is-long-enough-for-cmake-to-wrap-its-paths

failures=0
fail() {
    echo "FAILED (TMPDIR=$TMPDIR): $*"
    failures=$((failures + 1))
}
# shellcheck source=tests/support/message-match.sh
. "$(dirname "${BASH_SOURCE[0]}")/message-match.sh"

# The checks with TMPDIR naming the temporary folder to work in.
check_in() {
    export TMPDIR=$1
    mkdir -p "$TMPDIR"
    local scratch
    # Its real path, as the script names what it looked for by that.
    scratch=$(realpath "$(mktemp -d)")
    local checkout=$scratch/parent/checkout
    mkdir -p "$checkout/cmake" "$checkout/scripts"
    cp "$source_dir/CMakeLists.txt" "$checkout/"
    cp "$source_dir/cmake/SharedData.cmake" "$checkout/cmake/"
    cp "$source_dir/scripts/helmward.sh" "$source_dir/scripts/packages.txt" "$checkout/scripts/"
    local shared=$scratch/parent/shared/data
    local output status

    # A configure without the library stops before the compilers are looked at.
    output=$(env -u HELMWARD_S52_DAI cmake -S "$checkout" -B "$scratch/build" 2>&1)
    status=$?
    [ $status -ne 0 ] || fail "the configure without the presentation library went on"
    for needle in "Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai" \
        "Looked for: $shared/s52/PresLib_e4.0.0.dai" "iho.int" \
        "To fix: put it at $shared/s52/PresLib_e4.0.0.dai" "-DHELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai"; do
        expect_in "the configure" "$output" "$needle"
    done
    if grep -q "compiler identification" <<<"$output"; then
        fail "the configure looked at the compilers before it stopped"
    fi

    # Both commands stop with status 2 before they install anything, saying the same.
    for command in run test; do
        output=$(env -u HELMWARD_S52_DAI -u HELMWARD_SAMPLE_S57 "$checkout/scripts/helmward.sh" "$command" 2>&1)
        status=$?
        [ $status -eq 2 ] || fail "scripts/helmward.sh $command ended with $status, not 2"
        for needle in "Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai" \
            "Looked for: $shared/s52/PresLib_e4.0.0.dai" "iho.int" \
            "To fix: put it at $shared/s52/PresLib_e4.0.0.dai" \
            "HELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai scripts/helmward.sh $command"; do
            expect_in "scripts/helmward.sh $command" "$output" "$needle"
        done
        if grep -qE "^(Installing|-- )" <<<"$output"; then
            fail "scripts/helmward.sh $command installed or configured before it stopped"
        fi
    done

    # With the library but without the Chart 1 cells, the configure says what the test build leaves out (before the
    # copy, which holds no sources, fails further on).
    mkdir -p "$shared/s52"
    : >"$shared/s52/PresLib_e4.0.0.dai"
    output=$(cmake -S "$checkout" -B "$scratch/build-cells" 2>&1)
    expect_in "the configure without the cells" "$output" \
        "Not found: the ECDIS Chart 1 test cells (S-57 files *.000) in $shared/enc/ECDIS_Chart_1."
    expect_in "the configure without the cells" "$output" "-DHELMWARD_CHART1_S57=/folder/of/the/cells"
    if grep -q "Missing: the S-52 presentation library" <<<"$output"; then
        fail "the configure did not find the library beside the checkout"
    fi
    rm -rf "$scratch"
}

check_in "${TMPDIR:-/tmp}"
check_in "$long_temporary"

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "The data checks stop a checkout without the public data at once and say what is missing" \
    "(also in a temporary folder of ${#long_temporary} characters)."
