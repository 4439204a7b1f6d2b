#!/usr/bin/env bash
# The configure asks for the SQLite the history recorder needs (3.35, for UPDATE ... RETURNING): a fixture project
# that includes cmake/Dependencies.cmake is configured against stand-in SQLite headers of several versions (and a
# stand-in library file, which a configure only looks for), and stops with a message that names the version found,
# the version needed and why, exactly when the version is older than 3.35.
#
#   SqliteVersionCheck.sh <source folder>
#
# Everything is made in a temporary folder; the other libraries are the machine's own, as the real configure finds
# them. A message is matched as the reader sees it, whatever CMake's line breaks: runs of spaces and line breaks
# count as one space.
set -uo pipefail

source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# shellcheck source=tests/support/message-match.sh
. "$(dirname "${BASH_SOURCE[0]}")/message-match.sh"

mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<EOF_PROJECT
cmake_minimum_required(VERSION 3.25)
project(sqlite_version_fixture C CXX)
include($source_dir/cmake/Dependencies.cmake)
EOF_PROJECT

# version, whether the configure must go on
for case in "3.31.1 no" "3.34.1 no" "3.35.0 yes" "3.40.1 yes"; do
    read -r version accepted <<<"$case"
    sqlite=$scratch/sqlite-$version
    mkdir -p "$sqlite/include" "$sqlite/lib"
    printf '#define SQLITE_VERSION "%s"\n' "$version" >"$sqlite/include/sqlite3.h"
    : >"$sqlite/lib/libsqlite3.so"
    output=$(cmake -S "$scratch/project" -B "$scratch/build-$version" -DSQLite3_INCLUDE_DIR="$sqlite/include" \
        -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.so" 2>&1)
    status=$?
    if [ "$accepted" = yes ]; then
        [ $status -eq 0 ] || fail "SQLite $version was refused: $output"
        continue
    fi
    [ $status -ne 0 ] || fail "the configure went on with SQLite $version"
    for needle in "SQLite $version was found ($sqlite/include)" "Helmward needs SQLite 3.35 or newer" \
        "UPDATE ... RETURNING" "-DSQLite3_INCLUDE_DIR="; do
        expect_in "the configure with SQLite $version" "$output" "$needle"
    done
done

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "The configure refuses SQLite 3.31.1 and 3.34.1, naming the version needed and why, and takes 3.35.0 and 3.40.1."
