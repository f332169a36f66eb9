#!/usr/bin/env bash
# Tests of the release zip.
#   package_test.sh plain SOURCE_DIR EXE    packs EXE twice: fixed contents, sums that match, same bytes
#   package_test.sh signed SOURCE_DIR       builds the package target with a throwaway certificate
set -euo pipefail
mode=$1 source_dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Unpacks ZIP into DIR and checks the names and the sums in it.
unpack() {
    local zip=$1 dir=$2
    python3 - "$zip" "$dir" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        print(f"{info.filename} {info.file_size} bytes {info.date_time}")
        if info.date_time != (1980, 1, 1, 0, 0, 0):
            sys.exit(f"{info.filename} has a time stamp")
    archive.extractall(sys.argv[2])
PY
    local expected=(ics-repair.exe SHA256SUMS)
    [ -f "$source_dir/README.md" ] && expected+=(README.md)
    local names
    names=$(cd "$dir" && find . -type f -printf '%P\n' | sort)
    [ "$names" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "zip holds: $names"
    # Every file but the sums themselves is listed, each once.
    [ "$(cut -d' ' -f3 "$dir/SHA256SUMS" | sort)" = "$(printf '%s\n' "${expected[@]}" | grep -vx SHA256SUMS | sort)" ] ||
        fail "SHA256SUMS lists: $(cut -d' ' -f3 "$dir/SHA256SUMS")"
    (cd "$dir" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not match"
}

case $mode in
plain)
    exe=$3
    bash "$source_dir/scripts/package.sh" "$exe" "$source_dir/README.md" "$work/one.zip"
    bash "$source_dir/scripts/package.sh" "$exe" "$source_dir/README.md" "$work/two.zip"
    unpack "$work/one.zip" "$work/one"
    cmp "$exe" "$work/one/ics-repair.exe" || fail "the packed exe is not the built one"
    cmp "$work/one.zip" "$work/two.zip" || fail "packing twice gave different zips"
    echo "package is reproducible"
    ;;
signed)
    command -v osslsigncode >/dev/null || fail "osslsigncode is not installed"
    ICS_SIGN_PASSWORD=$(openssl rand -hex 24)
    export ICS_SIGN_PASSWORD
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ics-repair test signing" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.log" || { cat "$work/openssl.log"; exit 1; }
    openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/sign.p12" \
        -passout env:ICS_SIGN_PASSWORD
    rm "$work/key.pem"

    build=$work/build log=$work/build.log
    status=0
    {
        cmake -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DICS_SIGN_PKCS12="$work/sign.p12" &&
            cmake --build "$build" --target package --verbose -j "$(nproc)"
    } >"$log" 2>&1 || status=$?
    # The log is shown only after it is known to hold no password.
    leaks=$(grep -rlF -- "$ICS_SIGN_PASSWORD" "$build" "$log" || true)
    [ -z "$leaks" ] || fail "the password is in: $leaks"
    [ "$status" -eq 0 ] || { cat "$log"; fail "the package build failed"; }
    grep -q "signed ics-repair.exe" "$log" || fail "the package step did not sign"

    unpack "$build/ics-repair-"*-win64.zip "$work/unpacked"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/unpacked/ics-repair.exe" >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log"; fail "the packed exe does not verify"; }
    grep -E 'Signer|Subject|Signature verification' "$work/verify.log"
    grep -q "CN=ics-repair test signing" "$work/verify.log" || fail "not signed with the test certificate"
    if osslsigncode verify -CAfile "$work/cert.pem" -in "$build/ics-repair.exe" >/dev/null 2>&1; then
        fail "the built exe itself verifies, so the check above proves nothing"
    fi
    echo "the packed exe is signed and the password is in no file"
    ;;
*)
    echo "usage: $0 plain SOURCE_DIR EXE | signed SOURCE_DIR" >&2
    exit 2
    ;;
esac
