#!/usr/bin/env bash
# Tests of the release zip, made by the build's own package target.
#   package_test.sh zip SOURCE_DIR BUILD_DIR      its files, their sums, the same bytes when made twice
#   package_test.sh notices SOURCE_DIR BUILD_DIR  a notice for every toolchain file the linker maps name
#   package_test.sh bom SOURCE_DIR BUILD_DIR      the bill of materials passes the strict CycloneDX schema
#   package_test.sh signed SOURCE_DIR             configures and builds with a throwaway certificate
set -euo pipefail
mode=$1 source_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The executables and documents of the release, in the zip's order, for the build in BUILD_DIR.
release_files() {
    local build=$1
    exes=(ics-repair.exe ics-repair-run.exe ics-repair-fleet.exe) tasks=(ics-repair-task.xml ics-repair-daily-task.xml)
    docs=(README.md CHANGELOG.md docs/tool.md docs/wrapper.md docs/deployment.md docs/release.md docs/development.md
        docs/fleet.md docs/fleet-page.png)
    expected=("${exes[@]}" "${tasks[@]}" "${docs[@]}" THIRD-PARTY-NOTICES.txt ics-repair.cdx.json SHA256SUMS)
}

# Builds the package target in BUILD_DIR and unpacks its zip into DIR; checks names, times and sums.
package() {
    local build=$1 dir=$2
    local log=$work/package.log
    cmake --build "$build" --target package >"$log" 2>&1 || { cat "$log"; fail "the package target failed"; }
    # The zip of this version: a build dir may still hold one of an earlier version.
    zip=$build/ics-repair-$(head -n 1 "$source_dir/VERSION")-win64.zip
    [ -f "$zip" ] || fail "no $(basename "$zip") in $build"
    release_files "$build"
    python3 - "$zip" "$dir" "${expected[@]}" <<'PY'
import sys, zipfile
zip_path, target, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(zip_path) as archive:
    names = [info.filename for info in archive.infolist()]
    for info in archive.infolist():
        print(f"{info.filename} {info.file_size} bytes")
        if info.date_time != (1980, 1, 1, 0, 0, 0):
            sys.exit(f"{info.filename} has a time stamp")
    if names != expected:
        sys.exit(f"the zip holds {names}, not {expected}")
    archive.extractall(target)
PY
    [ "$(cut -d' ' -f3- "$dir/SHA256SUMS")" = "$(printf '%s\n' "${expected[@]}" | grep -vx SHA256SUMS)" ] ||
        fail "SHA256SUMS lists: $(cut -d' ' -f3- "$dir/SHA256SUMS")"
    (cd "$dir" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not match"
}

notices_of() {
    local dir=$1 build=$2 args=()
    for exe in "${exes[@]}"; do args+=("$exe" "$build/${exe%.exe}.map"); done
    python3 "$source_dir/tests/binary/notices_check.py" "$dir/THIRD-PARTY-NOTICES.txt" "${args[@]}"
}

validator=$source_dir/tests/sbom
validate() {
    [ -d "$validator/node_modules/@cyclonedx/cyclonedx-library" ] ||
        fail "the validator is not installed: bash scripts/install-deps.sh"
    node "$validator/validate.js" "$1"
}

case $mode in
zip)
    build=$3
    package "$build" "$work/one"
    cp "$zip" "$work/one.zip"
    package "$build" "$work/two"
    cmp "$work/one.zip" "$zip" || fail "packing twice gave different zips"
    for exe in "${exes[@]}"; do
        cmp "$build/$exe" "$work/one/$exe" || fail "the packed $exe is not the built one"
    done
    for doc in "${docs[@]}"; do
        cmp "$source_dir/$doc" "$work/one/$doc" || fail "the packed $doc is not the source's"
    done
    for task in "${tasks[@]}"; do
        cmp "$source_dir/packaging/$task" "$work/one/$task" || fail "the packed $task is not the source's"
    done
    # The packed documents link only to what the zip holds.
    markdown=()
    for doc in "${docs[@]}"; do [[ $doc == *.md ]] && markdown+=("$doc"); done
    python3 "$source_dir/scripts/check_links.py" "$work/one" "${markdown[@]}" || fail "a packed document links outside the zip"
    echo "release zip: $(stat -c %s "$zip") bytes, ${#expected[@]} files, the same bytes when packed twice"
    ;;
notices)
    build=$3
    package "$build" "$work/zip"
    notices_of "$work/zip" "$build"
    # The check sees a missing notice: one archive's line, or one licence text, taken out.
    grep -v '/libgcc_eh\.a ' "$work/zip/THIRD-PARTY-NOTICES.txt" >"$work/no-gcc-eh.txt"
    if python3 "$source_dir/tests/binary/notices_check.py" "$work/no-gcc-eh.txt" ics-repair.exe "$build/ics-repair.map"; then
        fail "the check passes notices without libgcc_eh.a"
    fi
    python3 - "$work/zip/THIRD-PARTY-NOTICES.txt" "$work/no-text.txt" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
licence = open("/usr/share/doc/mingw-w64-x86-64-dev/copyright", encoding="utf-8").read().rstrip("\n")
open(sys.argv[2], "w", encoding="utf-8").write(text.replace(licence, ""))
PY
    if python3 "$source_dir/tests/binary/notices_check.py" "$work/no-text.txt" ics-repair.exe "$build/ics-repair.map"; then
        fail "the check passes notices without the mingw-w64 copyright text"
    fi
    # The notices follow the map: an archive member more is listed, a file of no package is refused.
    for extra in /usr/x86_64-w64-mingw32/lib/libuuid.a /opt/toolchain/lib/libunknown.a; do
        sed "3i $extra(extra.o)\n                              libics_core.a(RepairRun.cpp.obj) (extra)" \
            "$build/ics-repair.map" >"$work/extra.map"
        status=0
        python3 "$source_dir/scripts/release/notices.py" ics-repair 0 "$work/extra.txt" \
            ics-repair.exe "$work/extra.map" 2>"$work/extra.err" || status=$?
        case $extra in
        /usr/*)
            [ "$status" -eq 0 ] || { cat "$work/extra.err"; fail "no notices for a map with $extra"; }
            grep -q "^  $extra  (ics-repair.exe: 1 member)$" "$work/extra.txt" || fail "$extra is not listed"
            python3 "$source_dir/tests/binary/notices_check.py" "$work/extra.txt" ics-repair.exe "$work/extra.map"
            ;;
        *)
            [ "$status" -eq 1 ] || fail "notices made for $extra, which no package owns"
            cat "$work/extra.err"
            ;;
        esac
    done
    ;;
bom)
    build=$3
    package "$build" "$work/zip"
    bom=$work/zip/ics-repair.cdx.json
    validate "$bom"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    python3 - "$bom" "$work/zip" "$version" "${exes[@]}" <<'PY'
import hashlib, json, subprocess, sys, urllib.parse
bom_path, unpacked, version, exes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
bom = json.load(open(bom_path))
def sha256(name):
    return hashlib.sha256(open(f"{unpacked}/{name}", "rb").read()).hexdigest()
def check(condition, message):
    if not condition:
        sys.exit(f"FAIL: {message}")
main = bom["metadata"]["component"]
check((main["name"], main["version"]) == ("ics-repair", version), f"main component {main['name']} {main['version']}")
check(main["hashes"] == [{"alg": "SHA-256", "content": sha256("ics-repair.exe")}], "the tool's hash")
apps = {c["bom-ref"]: c for c in bom["components"] if c["type"] == "application"}
check(sorted(apps) == sorted(exes[1:]), f"applications beside the tool: {sorted(apps)}")
for exe, app in apps.items():
    check(app["hashes"] == [{"alg": "SHA-256", "content": sha256(exe)}], f"the hash of {exe}")
libraries = [c for c in bom["components"] if c["type"] == "library"]
for library in libraries:
    package = urllib.parse.unquote(library["purl"].split("?")[0].removeprefix("pkg:deb/debian/"))
    name, _, purl_version = package.partition("@")
    installed = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], capture_output=True,
                               text=True, check=True).stdout
    check(purl_version == library["version"] == installed, f"{library['name']}: {package}, installed {installed}")
    check(library["licenses"], f"{library['name']} has no licence")
refs = {d["ref"]: d.get("dependsOn", []) for d in bom["dependencies"]}
check(set(refs["ics-repair.exe"]) <= {c["bom-ref"] for c in libraries} and refs["ics-repair.exe"],
      "the tool's dependencies are not its library components")
print(f"bill: {len(libraries)} library components from {len({c['purl'] for c in libraries})} Debian packages; "
      f"hashes of {', '.join(['ics-repair.exe', *apps])} match the packed files")
PY
    # The validator rejects a bill whose component lacks its required name.
    python3 - "$bom" "$work/broken.json" <<'PY'
import json, sys
bom = json.load(open(sys.argv[1]))
del bom["components"][-1]["name"]
json.dump(bom, open(sys.argv[2], "w"))
PY
    if validate "$work/broken.json" 2>"$work/broken.err"; then
        fail "the validator accepts a component without a name"
    fi
    grep -q "must have required property 'name'" "$work/broken.err" || { cat "$work/broken.err"; fail "no word of the name"; }
    echo "the validator rejects a component without its name"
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

    package "$build" "$work/unpacked"
    for exe in "${exes[@]}"; do
        grep -q "signed $exe" "$log" || fail "the package step did not sign $exe"
        osslsigncode verify -CAfile "$work/cert.pem" -in "$work/unpacked/$exe" >"$work/verify.log" 2>&1 ||
            { cat "$work/verify.log"; fail "the packed $exe does not verify"; }
        grep -E 'Signer|Subject|Signature verification' "$work/verify.log"
        grep -q "CN=ics-repair test signing" "$work/verify.log" || fail "$exe not signed with the test certificate"
        if osslsigncode verify -CAfile "$work/cert.pem" -in "$build/$exe" >/dev/null 2>&1; then
            fail "the built $exe itself verifies, so the check above proves nothing"
        fi
        # The bill describes the executable as packed: signature included.
        grep -q "$(sha256sum "$work/unpacked/$exe" | cut -d' ' -f1)" "$work/unpacked/ics-repair.cdx.json" ||
            fail "the bill does not hold the signed $exe's hash"
    done
    # The installer package is signed too, and holds the signed executables.
    msi=$(echo "$build"/ics-repair-*-x64.msi)
    grep -q "signed $(basename "$msi")" "$log" || fail "the package step did not sign $(basename "$msi")"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$msi" >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log"; fail "the installer package does not verify"; }
    grep -q "CN=ics-repair test signing" "$work/verify.log" || fail "the package is not signed with the test certificate"
    mkdir "$work/msi"
    msiextract -C "$work/msi" "$msi" >/dev/null
    for exe in "${exes[@]}"; do
        cmp "$work/unpacked/$exe" "$work/msi/ics-repair/$exe" || fail "the package's $exe is not the signed one"
    done
    (cd "$build" && sha256sum --check --strict ics-repair-*-SHA256SUMS) || fail "the release's sums do not match"
    echo "the packed executables and the installer package are signed, the bill holds their signed hashes," \
        "and the password is in no file"
    ;;
*)
    echo "usage: $0 zip|notices|bom SOURCE_DIR BUILD_DIR | signed SOURCE_DIR" >&2
    exit 2
    ;;
esac
