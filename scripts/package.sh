#!/usr/bin/env bash
# Packs the release zip: ics-repair.exe (signed when a PKCS#12 file is given), README.md and SHA256SUMS.
# Usage: package.sh EXE README ZIP [PKCS12]
# The PKCS#12 password is read only from ICS_SIGN_PASSWORD and handed to osslsigncode in a private file,
# so it is never on a command line. The zip is the same bytes for the same inputs: fixed times and modes.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 EXE README ZIP [PKCS12]" >&2
    exit 2
fi
exe=$1 readme=$2 zip=$3 pkcs12=${4:-}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/files"

if [ -n "$pkcs12" ]; then
    if [ -z "${ICS_SIGN_PASSWORD:-}" ]; then
        echo "package: ICS_SIGN_PASSWORD is not set, cannot sign with $pkcs12" >&2
        exit 1
    fi
    command -v osslsigncode >/dev/null || { echo "package: osslsigncode is not installed" >&2; exit 1; }
    (umask 077 && printf '%s' "$ICS_SIGN_PASSWORD" >"$stage/pass")
    osslsigncode sign -pkcs12 "$pkcs12" -readpass "$stage/pass" -h sha256 -n ics-repair \
        -in "$exe" -out "$stage/files/ics-repair.exe" >/dev/null
    rm -f "$stage/pass"
    echo "package: signed ics-repair.exe"
else
    cp "$exe" "$stage/files/ics-repair.exe"
fi

names=(ics-repair.exe)
if [ -f "$readme" ]; then
    cp "$readme" "$stage/files/README.md"
    names+=(README.md)
else
    echo "package: no $readme, packing without it"
fi
(cd "$stage/files" && sha256sum "${names[@]}" >SHA256SUMS)
names+=(SHA256SUMS)

python3 - "$stage/files" "$zip.tmp" "${names[@]}" <<'PY'
import os, sys, zipfile
source, target, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(target, "w") as archive:
    for name in names:
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        with open(os.path.join(source, name), "rb") as file:
            archive.writestr(info, file.read(), compresslevel=9)
PY
mv "$zip.tmp" "$zip"
echo "package: $zip"
