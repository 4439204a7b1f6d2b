#!/usr/bin/env bash
# What an ordinary user who is not in the serial device's group sees: the release program run as the user "nobody"
# (no group but its own) on a virtual X server of its own, its position input the serial source on a port whose
# device belongs to root's group dialout with mode 0660, as a USB serial adapter is on Debian. The device is a
# pseudo-terminal (held open by python3), given to group dialout and linked as /dev/ttyUSB<n-1> for the first port n
# from 8 on whose devices do not exist (the link is removed at the end). The program says on standard error, and in a
# toast, that the device cannot be opened, its group and the command that puts the user in it.
#
#   tools/screenshot/serial-refusal.sh [build folder] [output.png]
#
# Run it as root (it gives the device to group dialout, links it in /dev and becomes the user nobody with setpriv).
# The build folder (default build/) must hold the program and the tools the other scripts need. The output defaults
# to serial-refusal.png in the build folder; the program's standard error goes beside it (serial-refusal.err). The
# screenshot is taken 1 s after the line is said. Everything else runs in a temporary folder
# (tools/screenshot/session.sh). HELMWARD_SHOT_WIDTH and HELMWARD_SHOT_HEIGHT (default 1280x800) change the screen.
# Exits with 1 when a step fails or the line does not name the group and the command, saying which.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$build/serial-refusal.png}")
width=${HELMWARD_SHOT_WIDTH:-1280}
height=${HELMWARD_SHOT_HEIGHT:-800}

session_name=serial-refusal.sh
# shellcheck source=tools/screenshot/session.sh
. "$root/tools/screenshot/session.sh"
session_tools "$build" " (scripts/helmward.sh run builds build/)"
session_commands " (scripts/helmward.sh deps installs it)" Xvfb sqlite3 python3 setpriv
[ "$(id -u)" -eq 0 ] || fail "run it as root: it gives a device to group dialout and plays the user nobody."
getent group dialout >/dev/null || fail "the system has no group dialout."
user=$(getent passwd 65534 | cut -d: -f1)
[ -n "$user" ] || fail "the system has no user 65534."

# The first port from 8 on that opens nothing yet.
number=8
while [ -e "/dev/ttyUSB$((number - 1))" ] || [ -e "/dev/ttyACM$((number - 1))" ]; do
    number=$((number + 1))
    [ "$number" -le 64 ] || fail "every port from 8 to 64 has a device."
done
link=/dev/ttyUSB$((number - 1))

holder_pid=""
link_made=""
finish() {
    session_stop
    [ -z "$link_made" ] || rm -f "$link"
    if [ -n "$holder_pid" ]; then
        kill "$holder_pid" 2>/dev/null || true
        wait "$holder_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
session_begin
trap finish EXIT
chmod 755 "$work"

# The device: a pseudo-terminal held open, its slave given to root's group dialout.
python3 -c 'import os, sys, time
master, slave = os.openpty()
print(os.ttyname(slave), flush=True)
time.sleep(3600)' >"$work/device" &
holder_pid=$!
device=""
for _ in $(seq 1 100); do
    device=$(head -n 1 "$work/device")
    [ -n "$device" ] && break
    sleep 0.05
done
[ -n "$device" ] || fail "no pseudo-terminal could be made."
chown root:dialout "$device"
chmod 0660 "$device"
ln -s "$device" "$link"
link_made=1

# The program's folder, the user's: a copy of the program (a hard link would give the build's program away).
folder=$work/run
pilot=$folder/Velkor.Pilot
mkdir -p "$pilot/data" "$folder/runtime"
cp "$(realpath "$program")" "$folder/helmward"
session_view 121.5 31.2 40000
port=10110
session_settings "('PosDev','2'),('ComPort','$number'),('ComBaudRate','4800')"
chown -R 65534:65534 "$folder"
chmod 700 "$folder/runtime"

session_display
reports=$folder/reports
env DISPLAY=":$display" HOME="$folder" XDG_RUNTIME_DIR="$folder/runtime" TMPDIR="$folder/runtime" \
    HELMWARD_LOOPBACK_ONLY=1 SDL_VIDEODRIVER=x11 \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$folder/helmward" >"$folder/program.out" \
    2>"$folder/program.err" &
program_pid=$!
session_wait_said "serial device $link (port $number) cannot be opened"
sleep 1
session_shoot "$output"
cp "$folder/program.err" "${output%.png}.err"
said=$(grep -F "serial device $link" "$folder/program.err")
echo "$said"
for words in "Permission denied" "group dialout" "sudo adduser $user dialout"; do
    grep -qF -- "$words" <<<"$said" || fail "the line does not say \"$words\": $said"
done
session_end_program
