#!/usr/bin/env bash
# Tests of the Windows Installer package, made by the build's own targets (no Wine: its tables read back).
#   msi_test.sh tables SOURCE_DIR BUILD_DIR    the msi target's package: its tables (tests/binary/msi_check.py)
#   msi_test.sh versions SOURCE_DIR BUILD_DIR  the release target: the one version in every place it shows
set -euo pipefail
mode=$1 source_dir=$(cd "$2" && pwd) build=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
check=$source_dir/tests/binary/msi_check.py
version=$(head -n 1 "$source_dir/VERSION")
msi=$build/ics-repair-$version-x64.msi

target() {  # NAME
    cmake --build "$build" --target "$1" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the $1 target failed"; }
}

case $mode in
tables)
    rm -f "$msi"
    target msi
    [ -f "$msi" ] || fail "the msi target left no $msi"
    python3 "$check" tables "$msi" "$source_dir/packaging/ics-repair.wxs" "$version"
    ;;
versions)
    target package
    zip=$build/ics-repair-$version-win64.zip
    mkdir "$work/zip"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"
    python3 "$check" versions "$source_dir" "$work/zip" "$zip" "$msi" "$build/ics-repair-$version-SHA256SUMS"
    (cd "$build" && sha256sum --check --strict "ics-repair-$version-SHA256SUMS")
    # The check sees a version raised in VERSION alone.
    mkdir "$work/raised"
    cp -r "$source_dir/README.md" "$source_dir/docs" "$work/raised/"
    echo 99.0.0 >"$work/raised/VERSION"
    if python3 "$check" versions "$work/raised" "$work/zip" "$zip" "$msi" "$build/ics-repair-$version-SHA256SUMS" \
        >"$work/raised.log" 2>&1; then
        fail "the check passes a release of $version for VERSION 99.0.0"
    fi
    echo "with VERSION 99.0.0 the check says: $(cat "$work/raised.log")"
    ;;
*)
    echo "usage: $0 tables|versions SOURCE_DIR BUILD_DIR" >&2
    exit 2
    ;;
esac
