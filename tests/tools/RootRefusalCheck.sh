#!/usr/bin/env bash
# Checks that the tools that write in a working folder (the view tool, and the chart compiler into a chart data folder)
# write nothing there when run as root on a folder another account can change: another user's folder, a folder below
# it, and a folder of root's that every account may write. Each ends with 4 before it writes anything, naming the
# folder and its owner; every entry there stays as it was. On root's own folder the view tool stores the view. Only
# root can play this; elsewhere the check says so and passes.
#
#   RootRefusalCheck.sh <helmward_sample_view> <helmward_cell_compiler>
set -u
view=$1
compiler=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: a run as root on another user's folder is not checked here"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

mkdir "$work/pilot" "$work/pilot/Velkor.Pilot" && chown -R 65534:65534 "$work/pilot" ||
    fail "the other user's folder could not be made"
mkdir "$work/open" && chmod 0777 "$work/open" || fail "the folder every account may write could not be made"

listing() {
    find "$work/pilot" "$work/open" -printf '%p %i %m %U %G %T@ %C@\n' | sort
}

for case in "pilot/Velkor.Pilot|$work/pilot is user nobody's (uid 65534)" \
    "pilot/Velkor.Pilot/inner|$work/pilot is user nobody's (uid 65534)" \
    "open/Velkor.Pilot|$work/open is root's but can be written by other accounts (mode 0777)"; do
    target=$work/${case%%|*}
    said=${case#*|}
    for tool in view compiler; do
        before=$(listing)
        if [ "$tool" = view ]; then
            err=$("$view" "$target" -5.067 15.075 60000 2>&1 >/dev/null)
        else
            err=$("$compiler" "$work/no-cells" "$target/data" --quiet 2>&1 >/dev/null)
        fi
        status=$?
        [ "$status" -eq 4 ] || fail "the $tool tool as root on $target exited with $status, not 4"
        case $err in
        *"writes nothing in "*", as $said"*"dialout"*) ;;
        *) fail "the $tool tool as root on $target said '$err'" ;;
        esac
        [ "$before" = "$(listing)" ] || fail "the $tool tool as root on $target changed what stands there"
    done
done

# Root's own folder: the view is stored.
mkdir "$work/mine" || fail "root's own folder could not be made"
"$view" "$work/mine/Velkor.Pilot" -5.067 15.075 60000 || fail "the view tool on root's own folder exited with $?"
[ -s "$work/mine/Velkor.Pilot/.velkor.cfg" ] || fail "the view tool on root's own folder stored nothing"

[ "$failures" -eq 0 ] || exit 1
echo "all checks of the tools run as root passed"
