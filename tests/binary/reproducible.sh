#!/usr/bin/env bash
# Builds ics-repair.exe twice, in two fresh build dirs at different paths, and wants the same bytes.
# Usage: reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/somewhere/much/deeper/b

for build in "$first" "$second"; do
    mkdir -p "$(dirname "$build")"
    cmake -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
    cmake --build "$build" --target ics-repair -j "$(nproc)" >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
done

if cmp "$first/ics-repair.exe" "$second/ics-repair.exe"; then
    echo "the two builds are identical: $(stat -c %s "$first/ics-repair.exe") bytes"
else
    echo "FAIL: the builds in $first and $second differ" >&2
    exit 1
fi
