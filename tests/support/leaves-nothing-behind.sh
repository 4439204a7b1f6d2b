#!/usr/bin/env bash
# Runs a command with a temporary folder of its own (TMPDIR names a new empty folder) and fails when the command
# fails or leaves anything in that folder: the CTest entries of the fuzz targets' corpus replays, which may make
# files there while they run but must remove them by their exit.
#
#   leaves-nothing-behind.sh COMMAND [ARGUMENTS...]
#
# The command's exit status is the script's; a command that ended with 0 and left files behind ends it with 1, the
# files named.
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: leaves-nothing-behind.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT

status=0
TMPDIR=$own "$@" || status=$?
left=$(find "$own" -mindepth 1 -printf '  %P\n' | sort)
if [ -n "$left" ]; then
    echo "FAILED: $(basename "$1") left behind in its temporary folder $own:" >&2
    echo "$left" >&2
    if [ $status -eq 0 ]; then
        status=1
    fi
fi
exit $status
