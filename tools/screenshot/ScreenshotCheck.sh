#!/usr/bin/env bash
# Checks helmward_screenshot on the X display it is given (run under xvfb-run with a 320x200 screen): the file is a
# PNG of the whole screen, a second shot replaces it and leaves no partial file, and without a display or with a
# file that cannot be written the tool fails without leaving one.
#
#   ScreenshotCheck.sh <helmward_screenshot>
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The PNG signature and the IHDR width and height, as hex.
png_head() {
    od -An -tx1 -N24 "$1" | tr -d ' \n'
}

"$tool" "$work/screen.png" || fail "the shot exited with $?"
[ "$(png_head "$work/screen.png")" = "89504e470d0a1a0a0000000d4948445200000140000000c8" ] ||
    fail "not a 320x200 PNG: $(png_head "$work/screen.png")"
"$tool" "$work/screen.png" || fail "the second shot exited with $?"
[ ! -e "$work/screen.png.partial" ] || fail "a partial file was left"

DISPLAY= "$tool" "$work/none.png" 2>/dev/null && fail "a shot without a display succeeded"
[ ! -e "$work/none.png" ] || fail "a shot without a display wrote a file"
"$tool" "$work/missing/screen.png" 2>/dev/null && fail "a shot into a missing folder succeeded"
"$tool" 2>/dev/null
[ $? -eq 2 ] || fail "no arguments did not exit with 2"

[ "$failures" -eq 0 ] || exit 1
echo "all screenshot checks passed"
