#!/usr/bin/env bash
# Builds the Windows Installer package from packaging/ics-repair.wxs with wixl: the three executables, the
# notices and the two task definitions (start-up, daily), for 64-bit Windows, per machine.
# Usage: msi.sh MSI VERSION TOOL-EXE WRAPPER-EXE FLEET-EXE NOTICES
# The product code follows from the version, the package code from what is packed (scripts/release/
# msi_codes.py); the files go into the cabinet with a fixed time, and the summary gets a fixed time too
# (msi_stamp.py): the same inputs give the same bytes.
set -euo pipefail

[ $# -eq 6 ] || { echo "usage: $0 MSI VERSION TOOL-EXE WRAPPER-EXE FLEET-EXE NOTICES" >&2; exit 2; }
msi=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
packaging=$(cd "$here/../../packaging" && pwd)
wxs=$packaging/ics-repair.wxs
command -v wixl >/dev/null || { echo "msi: wixl is not installed (bash scripts/install-deps.sh)" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
files=("$stage/ics-repair.exe" "$stage/ics-repair-run.exe" "$stage/ics-repair-fleet.exe" "$stage/THIRD-PARTY-NOTICES.txt"
    "$stage/ics-repair-task.xml" "$stage/ics-repair-daily-task.xml")
cp "$3" "${files[0]}"
cp "$4" "${files[1]}"
cp "$5" "${files[2]}"
cp "$6" "${files[3]}"
cp "$packaging/ics-repair-task.xml" "${files[4]}"
cp "$packaging/ics-repair-daily-task.xml" "${files[5]}"
# The cabinet keeps each file's time; the staged copies all get one.
touch -d @315532800 "${files[@]}"

product=$(python3 "$here/msi_codes.py" product "$wxs" "$version")
package=$(python3 "$here/msi_codes.py" package "$wxs" "$version" "${files[@]}")
# wixl finds each File's Source in the folder it runs in.
out=$(cd "$(dirname "$msi")" && pwd)/$(basename "$msi")
(cd "$stage" && wixl -a x64 -o "$out.tmp" \
    -D Version="$version" -D ProductCode="$product" "$wxs" 2>wixl.log) ||
    { cat "$stage/wixl.log" >&2; exit 1; }
# Whatever wixl says (nothing, for this source) is shown.
grep -v -e '^$' "$stage/wixl.log" >&2 || true
# wixl's random package code and build time, replaced by the derived code and a fixed time.
/usr/bin/python3 "$here/msi_stamp.py" "$out.tmp" "$package"
mv "$out.tmp" "$msi"
echo "msi: $msi ($(stat -c %s "$msi") bytes, version $version, product code $product)"
