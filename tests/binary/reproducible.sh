#!/usr/bin/env bash
# Builds ics-repair.exe and ics-repair-run.exe twice, in two fresh build dirs at different paths, and wants the same bytes.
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
    cmake --build "$build" --target ics-repair ics-repair-run -j "$(nproc)" >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
done

status=0
for exe in ics-repair.exe ics-repair-run.exe; do
    if cmp "$first/$exe" "$second/$exe"; then
        echo "the two builds of $exe are identical: $(stat -c %s "$first/$exe") bytes"
    else
        echo "FAIL: the builds of $exe in $first and $second differ" >&2
        status=1
    fi
done
exit "$status"
