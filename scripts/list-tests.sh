#!/usr/bin/env bash
# Lists a build folder's CTest entries (ctest -N, --show-only and their filters) from a folder of its own and prints
# what CTest prints. CTest writes its log, Testing/Temporary/LastTest.log, in the folder it runs in even when it only
# lists: run in the build folder, a listing would overwrite the log of the last real run there (what the passing
# tests printed, their skips included), even while that run is still going on, as when one of its tests lists the
# tests of its own build. Here the listing's log is written in a temporary folder that is removed afterwards.
#
#   list-tests.sh BUILD_FOLDER [CTEST OPTIONS...]
#
# CTest's exit status is the script's. CTEST names the ctest to run (default: the one on the PATH).
set -uo pipefail

if [ $# -eq 0 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
    echo "usage: list-tests.sh BUILD_FOLDER [CTEST OPTIONS...] (a folder with a CTestTestfile.cmake)" >&2
    exit 2
fi
build=$(realpath "$1")
shift
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
# The build folder's tests as a subfolder of this one: their names, commands and properties are the build's.
printf 'subdirs([==[%s]==])\n' "$build" >"$own/CTestTestfile.cmake"
status=0
(cd "$own" && "${CTEST:-ctest}" "$@") || status=$?
exit $status
