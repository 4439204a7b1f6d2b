#!/usr/bin/env bash
# What a new checkout without the public data beside it meets: a configure stops before anything else with the
# missing presentation library named, what it is, where to get it and the option that points elsewhere; without the
# Chart 1 cells it says what is left out; and scripts/helmward.sh run and test stop with status 2 and the same news
# before they install or build anything.
#
#   SharedDataCheck.sh <source folder>
#
# Works on a copy of the files that decide it (the top CMakeLists.txt, cmake/SharedData.cmake, the script and its
# package list) in a temporary folder, so nothing of the real checkout or of the machine is touched.
set -uo pipefail

source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checkout=$scratch/parent/checkout
mkdir -p "$checkout/cmake" "$checkout/scripts"
cp "$source_dir/CMakeLists.txt" "$checkout/"
cp "$source_dir/cmake/SharedData.cmake" "$checkout/cmake/"
cp "$source_dir/scripts/helmward.sh" "$source_dir/scripts/packages.txt" "$checkout/scripts/"
shared=$scratch/parent/shared/data

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
expect_in() {
    local what=$1 text=$2 needle=$3
    if ! grep -qF -- "$needle" <<<"$text"; then
        fail "$what does not say \"$needle\""
    fi
}

# A configure without the library stops before the compilers are looked at.
output=$(env -u HELMWARD_S52_DAI cmake -S "$checkout" -B "$scratch/build" 2>&1)
status=$?
[ $status -ne 0 ] || fail "the configure without the presentation library went on"
for needle in "Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai" \
    "Looked for: $shared/s52/PresLib_e4.0.0.dai" "iho.int" "-DHELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai"; do
    expect_in "the configure" "$output" "$needle"
done
if grep -q "compiler identification" <<<"$output"; then
    fail "the configure looked at the compilers before it stopped"
fi

# Both commands stop with status 2 before they install anything, saying the same.
for command in run test; do
    output=$(env -u HELMWARD_S52_DAI -u HELMWARD_SAMPLE_S57 "$checkout/scripts/helmward.sh" "$command" 2>&1)
    status=$?
    [ $status -eq 2 ] || fail "scripts/helmward.sh $command ended with $status, not 2"
    for needle in "Missing: the S-52 presentation library in DAI form, PresLib_e4.0.0.dai" \
        "Looked for: $shared/s52/PresLib_e4.0.0.dai" "iho.int" \
        "HELMWARD_S52_DAI=/path/to/PresLib_e4.0.0.dai scripts/helmward.sh $command"; do
        expect_in "scripts/helmward.sh $command" "$output" "$needle"
    done
    if grep -qE "^(Installing|-- )" <<<"$output"; then
        fail "scripts/helmward.sh $command installed or configured before it stopped"
    fi
done

# With the library but without the Chart 1 cells, the configure says what the test build leaves out (before the
# copy, which holds no sources, fails further on).
mkdir -p "$shared/s52"
: >"$shared/s52/PresLib_e4.0.0.dai"
output=$(cmake -S "$checkout" -B "$scratch/build-cells" 2>&1)
expect_in "the configure without the cells" "$output" "Not found: the ECDIS Chart 1 test cells"
expect_in "the configure without the cells" "$output" "-DHELMWARD_CHART1_S57=/folder/of/the/cells"
if grep -q "Missing: the S-52 presentation library" <<<"$output"; then
    fail "the configure did not find the library beside the checkout"
fi

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "The data checks stop a checkout without the public data at once and say what is missing."
