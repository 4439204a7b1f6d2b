# shellcheck shell=bash
# What the checks of configure and script messages share (sourced): a message is matched as the reader sees it,
# whatever its line breaks.
#
#   flat TEXT                  the text with every run of spaces, tabs and line breaks made one space.
#   expect_in WHAT TEXT NEEDLE  calls the sourcing script's own fail with "WHAT does not say "NEEDLE"" unless the
#                              text holds the needle, both flat.

flat() {
    printf '%s' "$1" | tr '\n\t' '  ' | tr -s ' '
}

expect_in() {
    local what=$1 text=$2 needle=$3
    if ! grep -qF -- "$(flat "$needle")" <<<"$(flat "$text")"; then
        fail "$what does not say \"$needle\""
    fi
}
