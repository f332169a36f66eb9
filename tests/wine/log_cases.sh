#!/usr/bin/env bash
# log_cases.sh NAME: runs one Wine case of the wrapper's command line and log in a prefix of its own
# (prefix.sh setup made it). log_cases.sh --list: the case names, one a line.
# Each case puts a copy of the wrapper in a folder of its own with the stand-in program beside it under the
# tool's name, runs the wrapper from another folder, and checks its status, its output, what ran and what
# the log holds.
set -u
. "$(dirname "$0")/lib.sh"

# Runs COMMAND-LINE as it is, through ics-launch, from WORK_DIR; stdout in stdout.bin, stderr in
# stderr.txt, status in TOOL_RC.
run_raw_once() {  # COMMAND-LINE
    (cd "$WORK_DIR" && timeout 110 "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-launch.exe" --raw "$1" </dev/null \
        >"$ICS_CASE_DIR/stdout.bin" 2>"$ICS_CASE_DIR/stderr.txt")
    TOOL_RC=$?
    echo "(command line: $1)"
}

run_raw() { ics_until_started run_raw_once "$@"; }

# Nothing was written in the folder the wrapper ran from but the entries named.
expect_work_dir_holds() {  # ENTRY...
    local actual expected
    actual=$(cd "$WORK_DIR" && find . -mindepth 1 | sort | tr '\n' ' ')
    expected=$(printf './%s\n' "$@" | sort | tr '\n' ' ')
    [ $# -gt 0 ] || expected=
    if [ "$actual" = "$expected" ]; then echo "ok: the work folder holds ${expected:-nothing}"; else ics_fail "the work folder holds '$actual', not '$expected'"; fi
}

# "C:\...\logs\" in quotes: the final backslash escapes the closing quote, and the command-line rules give
# /log one word, 'C:\...\logs" /ifneeded', that took the mode. Refused: the usage line, status 2, nothing
# run, no record. With the backslash doubled the same line is what it means.
case_log_quoted_folder() {
    place_wrapper stand-in
    mkdir -p "$WORK_DIR/logs"
    local wrapper logs
    wrapper=$(windows_path "$BIN_DIR/ics-repair-run.exe")
    logs=$(windows_path "$WORK_DIR/logs")
    run_raw "\"$wrapper\" /log \"$logs\\\" /ifneeded"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stderr "$USAGE_LINE"
    expect_stand_in_not_run
    expect_work_dir_holds logs
    run_raw "\"$wrapper\" /log \"$logs\\\\\" /check"
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    the_folder_log "$WORK_DIR/logs" &&
        expect_records "$FOLDER_LOG" 1 '1 Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed'
}

# A mode word (any case) or /log after /log is no path: refused the same way, nothing written anywhere.
case_log_mode_after_log() {
    place_wrapper stand-in
    expect_usage_errors "/log /ifneeded" "/log /IfNeeded /log a.log" "/log /CHECK" "/ifneeded /log /log a.log" \
        "/log /Log"
    expect_stand_in_not_run
    expect_work_dir_holds
}

# A log whose last line has no line end (a torn write, an editor) gets it before the next record, which
# begins on a line of its own; a line end torn after its CR is completed, not doubled.
case_log_torn_end() {
    place_wrapper stand-in
    local log="$WORK_DIR/runs.log"
    printf '2026-12-20T12:42:51Z VM 0 Success' >"$log"
    run_wrapper /log "$(windows_path "$log")"
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '0 Success\r\n0 Successful\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
    printf '2026-12-20T12:42:52Z VM 1 Error: x\r' >>"$log"
    run_wrapper /log "$(windows_path "$log")"
    expect_exit 0
    printf '0 Success\r\n0 Successful\r\n1 Error: x\r\n0 Successful\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
}

CHECK_LINE='Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed'

# Runs the wrapper from DIR, as run_wrapper does from WORK_DIR.
run_wrapper_in() {  # DIR ARGUMENT...
    local saved=$WORK_DIR
    WORK_DIR=$1
    shift
    run_wrapper "$@"
    WORK_DIR=$saved
}

# A /check that records into LOG: status 1, its line, nothing on standard error.
expect_check_recorded() {
    expect_exit 1
    expect_stdout "$CHECK_LINE\r\n"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
}

expect_no_log_in() {  # FOLDER
    local found
    found=$(find "$1" -maxdepth 1 -name '*.log' | tr '\n' ' ')
    if [ -z "$found" ]; then echo "ok: no log in $1"; else ics_fail "a log in $1: $found"; fi
}

# "C:" alone is the current folder of drive C, where the wrapper runs, not the drive's root; "C:sub\" is a
# folder in it. The path is resolved as Windows resolves it, once, for the folder test and the open alike.
case_log_drive_relative() {
    place_wrapper none
    local here="$WINEPREFIX/drive_c/ics-log-here"
    rm -rf "$here"
    mkdir -p "$here"
    run_wrapper_in "$here" /check /log C:
    expect_check_recorded
    the_folder_log "$here" && expect_records "$FOLDER_LOG" 1 "1 $CHECK_LINE"
    expect_no_log_in "$WINEPREFIX/drive_c"
    mkdir -p "$here/sub"
    run_wrapper_in "$here" /check /log 'C:sub\'
    expect_check_recorded
    the_folder_log "$here/sub" && expect_records "$FOLDER_LOG" 1 "1 $CHECK_LINE"
    run_wrapper_in "$here/sub" /check /log 'C:..\runs.log'
    expect_check_recorded
    expect_records "$here/runs.log" 1 "1 $CHECK_LINE"
    rm -rf "$here"
}

# A trailing blank or period is no part of the name Windows opens: "...\logs " and "...\logs." are the folder
# ...\logs, and "runs.log." is runs.log. Nothing else is made.
case_log_trailing_blank() {
    place_wrapper none
    mkdir -p "$WORK_DIR/logs"
    local logs
    logs=$(windows_path "$WORK_DIR/logs")
    run_wrapper /check /log "$logs "
    expect_check_recorded
    the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 1 "1 $CHECK_LINE"
    run_wrapper /check /log "$logs. ."
    expect_check_recorded
    the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 2 "1 $CHECK_LINE"
    run_wrapper /check /log "$(windows_path "$WORK_DIR/runs.log")."
    expect_check_recorded
    expect_records "$WORK_DIR/runs.log" 1 "1 $CHECK_LINE"
    expect_work_dir_holds logs "logs/${FOLDER_LOG##*/}" runs.log
}

# A log file with a second name (a hard link: whoever may write the log folder can make one to any file of
# its volume) is refused: nothing written to the file it names, the line on standard error, status 2, in
# every mode; as a file and as the computer's file in a folder. Once the second name is gone, the record is
# written. (Wine reports a file's link count.)
case_log_hard_link() {
    place_wrapper stand-in
    local target="$ICS_CASE_DIR/target.txt" line name
    line='ics-repair-run: the log file has more than one name (a hard link): no record is written\r\n'
    printf 'not a log\r\n' >"$target"
    cp "$target" "$ICS_CASE_DIR/target-before.txt"
    ln "$target" "$WORK_DIR/runs.log" || ics_die "could not make a hard link"
    run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_stdout "$SUCCESS_LINE"
    expect_stderr "$line"
    run_wrapper /check /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_stderr "$line"
    # The computer's file in a log folder, named as the records name the computer.
    mkdir -p "$ICS_CASE_DIR/names" "$WORK_DIR/logs"
    run_wrapper /check /log "$(windows_path "$ICS_CASE_DIR/names")\\"
    name=$(basename "$(find "$ICS_CASE_DIR/names" -name '*.log' | head -n 1)")
    [ -n "$name" ] || ics_die "no log in the names folder"
    ln "$target" "$WORK_DIR/logs/$name" || ics_die "could not make a hard link"
    run_wrapper /ifneeded /log "$(windows_path "$WORK_DIR/logs")\\"
    expect_exit 2
    expect_stderr "$line"
    if cmp -s "$target" "$ICS_CASE_DIR/target-before.txt"; then
        echo "ok: the file the links name is as it was"
    else
        ics_fail "the file the links name changed: $(od -An -c "$target" | head -5)"
    fi
    rm -f "$WORK_DIR/runs.log"
    run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 0
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_records "$WORK_DIR/runs.log" 1 '0 Successful'
}

# A computer whose name Windows cannot give (a 300-character name, or an empty one, in the registry) says so
# and goes by its MachineGuid: a file of its own in a log folder, never the one file of every such machine.
# The prefix serves later cases: its name is put back when the case ends, however it ends.
NAME_KEY='HKLM\System\CurrentControlSet\Control\ComputerName\ActiveComputerName'
case_log_unnamed_computer() {
    place_wrapper none
    local guid name said
    SAVED_NAME=$(ics_reg_value "$NAME_KEY" ComputerName)
    [ -n "$SAVED_NAME" ] || ics_die "the prefix has no computer name"
    trap 'ics_reg_set "$NAME_KEY" ComputerName REG_SZ "${SAVED_NAME#REG_SZ }"' EXIT
    guid=$(ics_reg_value 'HKLM\Software\Microsoft\Cryptography' MachineGuid)
    [ -n "$guid" ] || ics_die "the prefix has no MachineGuid"
    mkdir -p "$WORK_DIR/logs"
    for name in "$(printf 'N%.0s' $(seq 300))" ""; do
        ics_reg_set "$NAME_KEY" ComputerName REG_SZ "$name"
        rm -f "$WORK_DIR/logs"/*
        run_wrapper /check /log "$(windows_path "$WORK_DIR/logs")\\"
        expect_exit 1
        expect_stdout "$CHECK_LINE\r\n"
        said="cannot read the computer's name (GetComputerNameExW, Windows error 234)"
        [ -n "$name" ] || said="cannot read the computer's name (GetComputerNameExW, Windows error 13)"
        expect_stderr "ics-repair-run: $said\r\n"
        the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 1 "1 $CHECK_LINE" &&
            if [ "$(basename "$FOLDER_LOG")" = "name-unreadable-${guid#REG_SZ }.log" ]; then
                echo "ok: named after the MachineGuid"
            else
                ics_fail "the log is $(basename "$FOLDER_LOG"), not named after the MachineGuid ${guid#REG_SZ }"
            fi
    done
}

CASES=(log_quoted_folder log_mode_after_log log_torn_end log_drive_relative log_trailing_blank log_hard_link
    log_unnamed_computer)

CASE_EXES=(ics-repair-run.exe ics-stand-in.exe ics-launch.exe ics-scm.exe)
ics_before_case() {
    BIN_DIR=$ICS_CASE_DIR/bin
    WORK_DIR=$ICS_CASE_DIR/work
    mkdir -p "$WORK_DIR"
}

ics_case_main "$@"
