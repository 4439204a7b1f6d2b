#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and stops the server when the command ends.
#
#   xvfb-session.sh [-a] [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
#
# The arguments are those of the usual xvfb-run calls of the tests (-a is accepted and changes nothing: the display is
# always free), so a test names this script where it named xvfb-run. The server chooses a free display number itself
# and writes it to a pipe once it accepts clients (Xvfb -displayfd), so sessions started at the same moment never
# pick the same display, and any number of them can run side by side. The command's exit status is the script's.
set -euo pipefail

server_args="-screen 0 1280x800x24 -nolisten tcp"
while [ $# -gt 0 ]; do
    case "$1" in
    -a | --auto-servernum) shift ;;
    -s) server_args=$2; shift 2 ;;
    --server-args=*) server_args=${1#--server-args=}; shift ;;
    --) shift; break ;;
    -*) echo "xvfb-session.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: xvfb-session.sh [-a] [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-session.XXXXXX")
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=""
    fi
    rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes the display number and a newline to descriptor 3 once it is ready.
mkfifo "$work/display"
# shellcheck disable=SC2086  # the server arguments are words, as xvfb-run takes them
Xvfb -displayfd 3 $server_args 3>"$work/display" 2>"$work/server.log" &
server=$!
display=""
# A loaded machine can take a while to start the server; the read gives up after a minute, and an early end of the
# server closes the pipe, which ends the read at once.
read -r -t 60 display <"$work/display" || true
if [ -z "$display" ]; then
    echo "xvfb-session.sh: Xvfb did not start:" >&2
    cat "$work/server.log" >&2 || true
    exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY

status=0
"$@" || status=$?
exit "$status"
