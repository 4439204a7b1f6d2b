#!/usr/bin/env bash
# Runs a GoogleTest executable whole in one process, its tests in a shuffled order: the CTest entry
# "<executable> (shuffled)" of every suite executable (helmward_test_suite). CTest runs each test suite of an
# executable in a process of its own, so a test that passes only alone, or only after the tests that happen to come
# before it, goes unseen there; here every test meets whatever the others leave behind in the process (stores,
# libraries, hooks, the palette, clocks), in a new order each run.
#
#   shuffled-suite.sh EXECUTABLE [GOOGLETEST OPTIONS...]
#
# The order's seed is HELMWARD_SHUFFLE_SEED when it is set (1 to 99999), otherwise a new one each run. It is printed
# first, and on a failure again with the command that runs the same order (from the same folder, as CTest does).
# Only failures are printed in full (--gtest_brief). The executable's exit status is the script's: 77 when every test
# it ran skipped (tests/support/main/SuiteMain.cpp), which CTest shows as skipped.
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: shuffled-suite.sh EXECUTABLE [GOOGLETEST OPTIONS...]" >&2
    exit 2
fi
executable=$1
shift

seed=${HELMWARD_SHUFFLE_SEED:-}
if [ -z "$seed" ]; then
    seed=$(($(od -An -N4 -tu4 /dev/urandom) % 99999 + 1))
fi
case "$seed" in
'' | *[!0-9]*)
    echo "shuffled-suite.sh: HELMWARD_SHUFFLE_SEED must be a number from 1 to 99999, not '$seed'" >&2
    exit 2
    ;;
esac

echo "Shuffle seed $seed: $executable runs whole in one process, its tests in the order of that seed."
status=0
"$executable" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 "$@" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    repeat="cd $(printf '%q' "$PWD") && TZ=UTC HELMWARD_LOOPBACK_ONLY=1 ${G_SLICE:+G_SLICE=$G_SLICE }$(printf '%q' "$executable")"
    repeat+=" --gtest_shuffle --gtest_random_seed=$seed"
    for option in "$@"; do
        repeat+=" $(printf '%q' "$option")"
    done
    echo "Failed (exit status $status) with its tests in the order of shuffle seed $seed. The same order again:" >&2
    echo "  $repeat" >&2
    echo "(or HELMWARD_SHUFFLE_SEED=$seed ctest -R '<entry>' in the build folder)" >&2
fi
exit "$status"
