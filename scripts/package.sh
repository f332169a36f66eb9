#!/usr/bin/env bash
# Packs the release: the zip with the executables (signed when a PKCS#12 file is given), the documents,
# THIRD-PARTY-NOTICES.txt and the bill of materials ics-repair.cdx.json (both made from the linker maps of
# the packed executables), and SHA256SUMS over all of them; beside it, with --msi, the Windows Installer
# package of the same executables and notices (signed too), and SUMS, the SHA-256 of the zip and the package.
# Usage: package.sh ZIP VERSION [--sign PKCS12] [--msi MSI SUMS] (--exe EXE MAP)... (--doc NAME FILE)...
#   --exe  an executable and the linker map written with it; the first is the tool, the main component,
#          and with --msi the second is the wrapper and the third the fleet view
#   --doc  a document or a task definition, packed under NAME (a path inside the zip)
# The PKCS#12 password is read only from ICS_SIGN_PASSWORD and handed to osslsigncode in a private file,
# so it is never on a command line. The zip is the same bytes for the same inputs: fixed times and modes.
set -euo pipefail

usage() { echo "usage: $0 ZIP VERSION [--sign PKCS12] [--msi MSI SUMS] (--exe EXE MAP)... (--doc NAME FILE)..." >&2; exit 2; }
[ $# -ge 2 ] || usage
zip=$1 version=$2
shift 2
pkcs12= msi= sums= exes=() maps=() docs=() doc_files=()
while [ $# -gt 0 ]; do
    case $1 in
        --sign) [ $# -ge 2 ] || usage; pkcs12=$2; shift 2 ;;
        --msi) [ $# -ge 3 ] || usage; msi=$2; sums=$3; shift 3 ;;
        --exe) [ $# -ge 3 ] || usage; exes+=("$2"); maps+=("$3"); shift 3 ;;
        --doc) [ $# -ge 3 ] || usage; docs+=("$2"); doc_files+=("$3"); shift 3 ;;
        *) usage ;;
    esac
done
[ "${#exes[@]}" -gt 0 ] || usage
[ -z "$msi" ] || [ "${#exes[@]}" -eq 3 ] || usage
release=$(cd "$(dirname "$0")/release" && pwd)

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
fi

sign() {  # NAME IN OUT
    osslsigncode sign -pkcs12 "$pkcs12" -readpass "$stage/pass" -h sha256 -n "$1" -in "$2" -out "$3" >/dev/null
}

# The executables first: the notices and the bill describe them as packed, signature included.
names=() linked=() notice_args=()
for index in "${!exes[@]}"; do
    name=$(basename "${exes[$index]}")
    [ -f "${maps[$index]}" ] || { echo "package: no linker map ${maps[$index]} for $name" >&2; exit 1; }
    if [ -n "$pkcs12" ]; then
        sign "${name%.exe}" "${exes[$index]}" "$stage/files/$name"
        echo "package: signed $name"
    else
        cp "${exes[$index]}" "$stage/files/$name"
    fi
    names+=("$name")
    linked+=("$stage/files/$name" "${maps[$index]}")
    notice_args+=("$name" "${maps[$index]}")
done

for index in "${!docs[@]}"; do
    mkdir -p "$stage/files/$(dirname "${docs[$index]}")"
    cp "${doc_files[$index]}" "$stage/files/${docs[$index]}"
    names+=("${docs[$index]}")
done

product=${names[0]%.exe}
python3 "$release/notices.py" "$product" "$version" "$stage/files/THIRD-PARTY-NOTICES.txt" "${notice_args[@]}"
python3 "$release/bom.py" "$product" "$version" "$stage/files/$product.cdx.json" "${linked[@]}"
names+=(THIRD-PARTY-NOTICES.txt "$product.cdx.json")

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
echo "package: $zip ($(stat -c %s "$zip") bytes: ${names[*]})"

# The installer package holds the executables and the notices as the zip does.
if [ -n "$msi" ]; then
    bash "$release/msi.sh" "$stage/unsigned.msi" "$version" "$stage/files/${names[0]}" "$stage/files/${names[1]}" \
        "$stage/files/${names[2]}" "$stage/files/THIRD-PARTY-NOTICES.txt"
    if [ -n "$pkcs12" ]; then
        sign "$product" "$stage/unsigned.msi" "$msi.tmp"
        echo "package: signed $(basename "$msi")"
    else
        cp "$stage/unsigned.msi" "$msi.tmp"
    fi
    mv "$msi.tmp" "$msi"
    (cd "$(dirname "$zip")" && sha256sum "$(basename "$zip")") >"$sums.tmp"
    (cd "$(dirname "$msi")" && sha256sum "$(basename "$msi")") >>"$sums.tmp"
    mv "$sums.tmp" "$sums"
    echo "package: $msi ($(stat -c %s "$msi") bytes), $sums"
fi
rm -f "$stage/pass"
