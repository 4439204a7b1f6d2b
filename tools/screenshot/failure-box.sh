#!/usr/bin/env bash
# Draws the start's failure message as the release program shows it on a virtual X server of its own: the working
# folder a link to a folder on a data disk that is not mounted, whose label (45 capitals) is wider than a row of the
# message, so that the path is broken inside the label.
#
#   tools/screenshot/failure-box.sh [build folder] [output.png]
#
# The build folder (default build/) must hold the program and the tools main-screen.sh needs. The output defaults to
# failure-box.png in the build folder. Everything runs in a temporary folder (tools/screenshot/session.sh), so the
# build folder's own working folder and a running copy of the program are left alone. HELMWARD_SHOT_WIDTH and
# HELMWARD_SHOT_HEIGHT (default 1280x800) change the screen. Exits with 1 when a step fails, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/failure-box.png}")
width=${HELMWARD_SHOT_WIDTH:-1280}
height=${HELMWARD_SHOT_HEIGHT:-800}
target=/media/pilot/CHARTDISKEASTCOASTCHARTDISKEASTCOASTCHARTDISK/charts/Velkor.Pilot

session_name=failure-box.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" " (scripts/helmward.sh run builds build/)"
session_commands " (scripts/helmward.sh deps installs it)" Xvfb
session_begin

session_program_folder "$work"
[ ! -e "$target" ] || fail "$target exists: the start would not fail."
rm -rf "$pilot"
ln -s "$target" "$pilot"

session_display
session_program
# The start says its failure on standard error as it shows the message.
session_wait_said "the program cannot start"
# The message's first paint.
sleep 2
session_shoot "$output"
session_stop
