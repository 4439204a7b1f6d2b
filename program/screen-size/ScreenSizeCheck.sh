#!/usr/bin/env bash
# Checks helmward_screen_size on fresh working folders: a size is stored where none is, a stored one is kept and said
# in the fewest digits, a size stored as 0 counts as none, texts that are no size are refused with 2 and store
# nothing, and, run as root on a folder another account can change, it writes nothing there and ends with 4.
#
#   ScreenSizeCheck.sh <helmward_screen_size>
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

stored_size() {
    sqlite3 "$1/.velkor.cfg" "SELECT val FROM config WHERE key='ScreenSize'"
}

# A folder that does not exist yet: made, and the size stored.
out=$("$tool" "$work/a" 15) || fail "storing 15 exited with $?"
[ "$out" = "stored" ] || fail "storing 15 printed '$out'"
[ "$(stored_size "$work/a")" = "15.000000" ] || fail "15 was stored as '$(stored_size "$work/a")'"

# A size stored before is kept, and said as a person would write it.
out=$("$tool" "$work/a" 24) || fail "the second call exited with $?"
[ "$out" = "kept 15" ] || fail "the second call printed '$out'"
[ "$(stored_size "$work/a")" = "15.000000" ] || fail "the stored size became '$(stored_size "$work/a")'"

# What is said of a size stored before, by the stored text.
for case in "21.500000|21.5" "15.600000|15.6" "24|24" "100.000000|100" "32.25 inches|32.25" "0.750000|0.75"; do
    text=${case%%|*}
    said=${case#*|}
    sqlite3 "$work/a/.velkor.cfg" "UPDATE config SET val='$text' WHERE key='ScreenSize'"
    out=$("$tool" "$work/a" 24) || fail "the call over '$text' exited with $?"
    [ "$out" = "kept $said" ] || fail "the size stored as '$text' was said as '$out', not 'kept $said'"
    [ "$(stored_size "$work/a")" = "$text" ] || fail "the size stored as '$text' became '$(stored_size "$work/a")'"
done

# A size stored as 0 is none: replaced.
sqlite3 "$work/a/.velkor.cfg" "UPDATE config SET val='0' WHERE key='ScreenSize'"
out=$("$tool" "$work/a" 21.5) || fail "replacing 0 exited with $?"
[ "$(stored_size "$work/a")" = "21.500000" ] || fail "0 was replaced by '$(stored_size "$work/a")'"

# No size: refused with 2, nothing made.
for text in "" "0" "abc" "-3" "1.2.3" "15 inches"; do
    "$tool" "$work/b" "$text" >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "'$text' exited with $status, not 2"
    [ ! -e "$work/b/.velkor.cfg" ] || fail "'$text' made a settings store"
done

# Run as root on a folder another account can change (another user's folder, one below it, or a folder of root's
# that others may write): refused with 4 before anything is made, the line naming the folder's owner. Only root can
# play this; elsewhere this case is said to be left out.
if [ "$(id -u)" -eq 0 ]; then
    mkdir "$work/pilot" && chown 65534:65534 "$work/pilot" || fail "the other user's folder could not be made"
    mkdir "$work/open" && chmod 0777 "$work/open" || fail "the folder others may write could not be made"
    for case in "pilot/Velkor.Pilot|$work/pilot is user nobody's (uid 65534)" \
        "pilot|$work/pilot is user nobody's (uid 65534)" \
        "open/Velkor.Pilot|$work/open is root's but can be written by other accounts (mode 0777)"; do
        target=$work/${case%%|*}
        said=${case#*|}
        before=$(find "$work/pilot" "$work/open" -printf '%p %i %m %U %T@\n' | sort)
        err=$("$tool" "$target" 15 2>&1 >/dev/null)
        status=$?
        [ "$status" -eq 4 ] || fail "storing 15 as root in $target exited with $status, not 4"
        case $err in
        *"writes nothing in $target, as $said"*"start the program as"*) ;;
        *) fail "storing 15 as root in $target said '$err'" ;;
        esac
        after=$(find "$work/pilot" "$work/open" -printf '%p %i %m %U %T@\n' | sort)
        [ "$before" = "$after" ] || fail "storing 15 as root in $target changed what stands there"
    done
else
    echo "not root: a run as root on another user's folder is not checked here"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all screen-size checks passed"
