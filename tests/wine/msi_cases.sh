#!/usr/bin/env bash
# msi_cases.sh NAME: runs one Wine case of the Windows Installer package under Wine's own msiexec, in a
# prefix of its own (prefix.sh setup made it). msi_cases.sh --list: the case names, one a line.
# Each case builds the packages it needs with scripts/release/msi.sh from the build's executables: the
# version in VERSION, and for the upgrade cases a lower version of the same source whose notices say so,
# so that the files on disk tell which package put them there. A case removes whatever package of ours it
# finds, before and after.
set -u
. "$(dirname "$0")/lib.sh"

SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
WXS=$SOURCE_DIR/packaging/ics-repair.wxs
VERSION=$(head -n 1 "$SOURCE_DIR/VERSION")
INSTALL_DIR_WIN='C:\Program Files\ics-repair'
WRAPPER_WIN="$INSTALL_DIR_WIN\\ics-repair-run.exe"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
EVENT_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\ics-repair'
INSTALLED=(ics-repair.exe ics-repair-run.exe ics-repair-fleet.exe THIRD-PARTY-NOTICES.txt ics-repair-task.xml ics-repair-daily-task.xml)
# Windows Installer's status for a failed installation (ERROR_INSTALL_FAILURE); Wine hands a program's
# status to Linux in its low 8 bits, 67.
INSTALL_FAILURE=1603

# The version just below VERSION: the last field that is not 0 goes down by one, those after it stay 0.
lower_version() {
    local major minor patch
    IFS=. read -r major minor patch <<<"$VERSION"
    if [ "$patch" -gt 0 ]; then echo "$major.$minor.$((patch - 1))"
    elif [ "$minor" -gt 0 ]; then echo "$major.$((minor - 1)).0"
    else echo "$((major - 1)).0.0"; fi
}
LOWER_VERSION=$(lower_version)

product_code() {  # VERSION
    python3 "$SOURCE_DIR/scripts/release/msi_codes.py" product "$WXS" "$1"
}

program_files() {
    printf '%s/drive_c/Program Files/ics-repair' "$WINEPREFIX"
}

records_dir() {
    printf '%s/drive_c/ProgramData/ics-repair' "$WINEPREFIX"
}

# Builds the package of VERSION into $ICS_CASE_DIR/VERSION.msi, and the files it installs into
# $ICS_CASE_DIR/VERSION.files/: the build's executables, the notices (a line of their own for a version
# other than VERSION) and the two task definitions.
build_msi() {  # VERSION
    local files=$ICS_CASE_DIR/$1.files build=$ICS_WINDOWS_BUILD_DIR
    mkdir -p "$files"
    cp "$build/ics-repair.exe" "$build/ics-repair-run.exe" "$build/ics-repair-fleet.exe" "$files/"
    cp "$SOURCE_DIR/packaging/ics-repair-task.xml" "$SOURCE_DIR/packaging/ics-repair-daily-task.xml" "$files/"
    if [ "$1" = "$VERSION" ]; then
        python3 "$SOURCE_DIR/scripts/release/notices.py" ics-repair "$1" "$files/THIRD-PARTY-NOTICES.txt" \
            ics-repair.exe "$build/ics-repair.map" ics-repair-run.exe "$build/ics-repair-run.map" \
            ics-repair-fleet.exe "$build/ics-repair-fleet.map" >>"$ICS_LOG" 2>&1 ||
            ics_die "could not make the notices"
    else
        printf 'The notices of the test package of version %s.\r\n' "$1" >"$files/THIRD-PARTY-NOTICES.txt"
    fi
    bash "$SOURCE_DIR/scripts/release/msi.sh" "$ICS_CASE_DIR/$1.msi" "$1" "$files/ics-repair.exe" \
        "$files/ics-repair-run.exe" "$files/ics-repair-fleet.exe" "$files/THIRD-PARTY-NOTICES.txt" >>"$ICS_LOG" 2>&1 ||
        ics_die "could not build the package of version $1"
}

# Runs msiexec quietly with the arguments and a verbose log; its status in MSI_RC (Windows' status in its low
# 8 bits). A run that wrote no log never started, and is tried again.
MSI_RUNS=0
run_msiexec() {
    local log attempt
    MSI_RUNS=$((MSI_RUNS + 1))
    log=$ICS_CASE_DIR/msiexec-$MSI_RUNS.log
    for attempt in $(seq "$ICS_START_ATTEMPTS"); do
        rm -f "$log"
        MSI_RC=0
        timeout 110 "$WINE64" msiexec "$@" /qn /l*v "$(windows_path "$log")" </dev/null >>"$ICS_LOG" 2>&1 || MSI_RC=$?
        [ ! -s "$log" ] || break
        echo "(msiexec wrote no log, attempt $attempt: $*)" >>"$ICS_LOG"
        sleep 1
    done
    echo "msiexec $* /qn: status $MSI_RC (log: $log)"
}

install_msi() {  # VERSION
    run_msiexec /i "$(windows_path "$ICS_CASE_DIR/$1.msi")"
}

expect_msi_status() {  # WINDOWS-STATUS
    if [ "$MSI_RC" -eq $(($1 & 255)) ]; then
        echo "ok: msiexec's status is $1"
    else
        ics_fail "msiexec's status: expected $1 (low 8 bits $(($1 & 255))), got $MSI_RC"
    fi
}

# The product codes of every entry in the list of installed programs named ics-repair, one a line.
ics_entries() {
    w_out "$ICS_CASE_DIR/uninstall.txt" reg query "$UNINSTALL_KEY" /s || true
    tr -d '\r' <"$ICS_CASE_DIR/uninstall.txt" | awk '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key); next }
        $1 == "DisplayName" && $2 == "REG_SZ" && $3 == "ics-repair" && NF == 3 { print key }'
}

expect_entries() {  # PRODUCT-CODE... (none: no entry)
    local actual expected
    actual=$(ics_entries)
    expected=$(printf '%s\n' "$@" | sed '/^$/d')
    if [ "$actual" = "$expected" ]; then
        echo "ok: the installed programs list ics-repair ${*:-nowhere}"
    else
        ics_fail "entries named ics-repair: expected '${expected:-none}', got '${actual:-none}'"
    fi
}

# The installed folder holds exactly the files of VERSION's package, byte for byte.
expect_installed_files() {  # VERSION
    local folder name
    folder=$(program_files)
    if [ "$(ls -A "$folder" 2>/dev/null | sort)" != "$(printf '%s\n' "${INSTALLED[@]}" | sort)" ]; then
        ics_fail "$INSTALL_DIR_WIN holds: $(ls -A "$folder" 2>&1 | tr '\n' ' ')"
        return
    fi
    for name in "${INSTALLED[@]}"; do
        cmp -s "$ICS_CASE_DIR/$1.files/$name" "$folder/$name" || ics_fail "$INSTALL_DIR_WIN\\$name is not version $1's"
    done
    echo "ok: $INSTALL_DIR_WIN holds the ${#INSTALLED[@]} files of version $1"
}

expect_event_source() {
    expect_reg "$EVENT_KEY" EventMessageFile "REG_SZ $WRAPPER_WIN"
    expect_reg "$EVENT_KEY" TypesSupported "REG_DWORD 0x7"
}

expect_entry_values() {  # VERSION
    local key="$UNINSTALL_KEY\\$(product_code "$1")"
    expect_reg "$key" DisplayName "REG_SZ ics-repair"
    expect_reg "$key" DisplayVersion "REG_SZ $1"
    expect_reg "$key" Publisher "REG_SZ ics-repair"
}

# Nothing of ours left: no package, no folder, no event source; the records stay (a case's own check).
remove_ours() {
    local version code
    for version in "$VERSION" "$LOWER_VERSION"; do
        code=$(product_code "$version")
        if ics_entries | grep -qxF "$code"; then run_msiexec /x "$code" >>"$ICS_LOG"; fi
    done
    rm -rf "$(program_files)" "$(records_dir)"
    ics_reg_delete_key "$EVENT_KEY"
}

# Install: status 0, the files, the event source, the entry; the installed wrapper repairs the machine
# with the installed tool, from Program Files.
case_msi_install() {
    build_msi "$VERSION"
    install_msi "$VERSION"
    expect_msi_status 0
    expect_installed_files "$VERSION"
    expect_event_source
    expect_entries "$(product_code "$VERSION")"
    expect_entry_values "$VERSION"
    ics_install_service
    WORK_DIR=$ICS_CASE_DIR/work
    BIN_DIR=$(program_files)
    (cd "$WORK_DIR" && timeout 110 "$WINE64" "$WRAPPER_WIN" /ifneeded </dev/null >"$ICS_CASE_DIR/stdout.bin" 2>>"$ICS_LOG")
    TOOL_RC=$?
    expect_exit 0
    grep -q $'^Successful\r$' "$ICS_CASE_DIR/stdout.bin" && echo "ok: the installed tool ran" ||
        ics_fail "no report of the installed tool: $(od -An -c "$ICS_CASE_DIR/stdout.bin" | head -5)"
    expect_repaired
    (cd "$WORK_DIR" && timeout 110 "$WINE64" "$WRAPPER_WIN" /check </dev/null >"$ICS_CASE_DIR/stdout.bin" 2>>"$ICS_LOG")
    TOOL_RC=$?
    expect_exit 0
    expect_stdout 'Repaired\r\n'
}

# The same version again is a repair: a file and a value taken away come back, and there is still one entry;
# with REINSTALL=ALL REINSTALLMODE=amus, a file and a value that were changed are written again.
case_msi_same_version() {
    build_msi "$VERSION"
    install_msi "$VERSION"
    expect_msi_status 0
    rm -f "$(program_files)/ics-repair-run.exe"
    w reg delete "$EVENT_KEY" /v EventMessageFile /f || ics_die "could not delete EventMessageFile"
    install_msi "$VERSION"
    expect_msi_status 0
    expect_installed_files "$VERSION"
    expect_event_source
    expect_entries "$(product_code "$VERSION")"
    printf 'not the tool' >"$(program_files)/ics-repair.exe"
    ics_reg_set "$EVENT_KEY" TypesSupported REG_DWORD 1
    run_msiexec /i "$(windows_path "$ICS_CASE_DIR/$VERSION.msi")" REINSTALL=ALL REINSTALLMODE=amus
    expect_msi_status 0
    expect_installed_files "$VERSION"
    expect_event_source
    expect_entries "$(product_code "$VERSION")"
}

# A lower version, then this one: one transaction replaces it; one entry, the new files.
case_msi_upgrade() {
    build_msi "$LOWER_VERSION"
    build_msi "$VERSION"
    install_msi "$LOWER_VERSION"
    expect_msi_status 0
    expect_installed_files "$LOWER_VERSION"
    expect_entries "$(product_code "$LOWER_VERSION")"
    install_msi "$VERSION"
    expect_msi_status 0
    expect_installed_files "$VERSION"
    expect_event_source
    expect_entries "$(product_code "$VERSION")"
    expect_entry_values "$VERSION"
    grep -q "RemoveExistingProducts" "$ICS_CASE_DIR/msiexec-$MSI_RUNS.log" &&
        echo "ok: the new package removed the old one itself" || ics_fail "no RemoveExistingProducts in the log"
}

# This version, then a lower one: refused, and nothing changed.
case_msi_downgrade() {
    build_msi "$LOWER_VERSION"
    build_msi "$VERSION"
    install_msi "$VERSION"
    expect_msi_status 0
    install_msi "$LOWER_VERSION"
    expect_msi_status "$INSTALL_FAILURE"
    grep -q "WIX_DOWNGRADE_DETECTED = $(product_code "$VERSION")" "$ICS_CASE_DIR/msiexec-$MSI_RUNS.log" &&
        echo "ok: the lower version found the higher one" || ics_fail "the log names no higher version found"
    expect_installed_files "$VERSION"
    expect_event_source
    expect_entries "$(product_code "$VERSION")"
    expect_entry_values "$VERSION"
}

# Removal by product code: every file, the folder, the event source and the entry go; the records stay.
case_msi_remove() {
    build_msi "$VERSION"
    install_msi "$VERSION"
    expect_msi_status 0
    mkdir -p "$(records_dir)"
    printf 'a record\r\n' >"$(records_dir)/PC.log"
    run_msiexec /x "$(product_code "$VERSION")"
    expect_msi_status 0
    [ ! -e "$(program_files)" ] && echo "ok: $INSTALL_DIR_WIN is gone" ||
        ics_fail "$INSTALL_DIR_WIN is left: $(ls -A "$(program_files)" | tr '\n' ' ')"
    if w_out "$ICS_CASE_DIR/event-key.txt" reg query "$EVENT_KEY"; then
        ics_fail "the event source's key is left"
    else
        echo "ok: the event source's key is gone"
    fi
    expect_entries
    [ "$(cat "$(records_dir)/PC.log" 2>/dev/null)" = $'a record\r' ] && echo "ok: the records are kept" ||
        ics_fail "the records in C:\\ProgramData\\ics-repair are gone"
}

CASES=(msi_install msi_same_version msi_upgrade msi_downgrade msi_remove)
CASE_EXES=(ics-repair.exe ics-repair-run.exe ics-repair-fleet.exe ics-test-service.exe ics-scm.exe)
ics_before_case() {
    command -v wixl >/dev/null || ics_die "wixl is not installed (bash scripts/install-deps.sh)"
    mkdir -p "$ICS_CASE_DIR/work"
    remove_ours
    trap remove_ours EXIT
}

ics_case_main "$@"
