#!/usr/bin/env bash
# The test command lists the tests of a build folder while that folder's log of its last run,
# Testing/Temporary/LastTest.log, must stay (the ThreadSanitizer build's check of the threaded names after the run in
# build-test, and xvfb_session_check_shows_skips during it): on a fixture build folder whose log holds what its run
# printed, each listing gives the tests it asks for and leaves the log as it was.
#
#   ListingKeepsLogCheck.sh <source folder>
set -uo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A build folder of three entries: a threaded test that prints, its shuffled twin, and a session that skips without
# an X server (the last word of its command is its executable, SKIP_RETURN_CODE 77).
build=$work/build
mkdir -p "$build"
printf '#!/bin/sh\nexit 77\n' >"$work/session.sh"
chmod +x "$work/session.sh"
cat >"$build/CTestTestfile.cmake" <<EOF_TESTS
add_test(printer echo "what the passing test printed")
set_tests_properties(printer PROPERTIES LABELS threaded)
add_test([==[printer (shuffled)]==] true)
set_tests_properties([==[printer (shuffled)]==] PROPERTIES LABELS "threaded;shuffled")
add_test(session env "$work/session.sh")
set_tests_properties(session PROPERTIES LABELS xvfb SKIP_RETURN_CODE 77)
EOF_TESTS
(cd "$build" && ctest >/dev/null 2>&1)
log=$build/Testing/Temporary/LastTest.log
if ! grep -q "what the passing test printed" "$log" 2>/dev/null; then
    fail "the fixture's run left no log"
    exit 1
fi
cp "$log" "$work/log-of-the-run"

list=$source_dir/scripts/list-tests.sh
# Each listing, its command and what it must list.
cases=(
    "threaded names|$list $build -N -L threaded -LE shuffled|Test #1: printer"
    "sessions as JSON|$list $build --show-only=json-v1 -L ^xvfb\$|\"name\" : \"session\""
    "the sessions' skip check|cmake -DBUILD=$build -DWORK=$work/skip-check -P $source_dir/cmake/XvfbSessionSkipSelfTest.cmake|Each of the 1 Xvfb sessions, run without an X server, shows as skipped"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what command expected <<<"$entry"
    # shellcheck disable=SC2086  # the command's words
    output=$($command 2>&1)
    status=$?
    [ $status -eq 0 ] || fail "$what: ended with $status: $output"
    grep -qF -- "$expected" <<<"$output" || fail "$what: does not say \"$expected\": $output"
    if ! cmp -s "$log" "$work/log-of-the-run"; then
        fail "$what: the build folder's log of its run was overwritten:"
        cat "$log"
        cp "$work/log-of-the-run" "$log"
    fi
done

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "Each of the ${#cases[@]} listings left the build folder's log of its run as it was."
