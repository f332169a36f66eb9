#!/usr/bin/env bash
# names_cases.sh NAME: runs one Wine case of the wrapper's machine-wide names in a prefix of its own
# (prefix.sh setup made it): each made first by another program (ics-hold-lock.exe, with the default
# security, which under Wine gives an object no owner). names_cases.sh --list: the case names, one a line.
# Each case runs the wrapper beside the stand-in program (ics-stand-in.exe) under the tool's name, from
# another folder, where the stand-in would leave its mark.
set -u
. "$(dirname "$0")/lib.sh"

# A run that meets a name another program made answers at once, not after its 480 s.
ANSWER_WITHIN=60

HOLDER=
# Starts ics-hold-lock.exe on WHICH (run, log, marker) and waits until it holds the name.
hold_name() {  # WHICH
    local out="$ICS_CASE_DIR/hold-$1.out" waited=0
    "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-hold-lock.exe" 110000 "$1" </dev/null >"$out" 2>>"$ICS_LOG" &
    HOLDER=$!
    until grep -qs held "$out" || [ "$waited" -ge 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    grep -qs held "$out" || ics_die "the holder did not take $1: $(cat "$out")"
}

release_name() {
    kill "$HOLDER" 2>/dev/null
    wait "$HOLDER" 2>/dev/null
}

# The run ends with status 2 and REASON, said on standard error and recorded, within ANSWER_WITHIN seconds,
# without running the tool.
expect_refused() {  # REASON (printf format) ARGUMENTS...
    local reason=$1 started=$SECONDS took
    shift
    rm -f "$WORK_DIR/runs.log" "$WORK_DIR/$STAND_IN_MARK"
    run_wrapper "$@" /log "$(windows_path "$WORK_DIR/runs.log")"
    took=$((SECONDS - started))
    echo "(arguments: $*; answered in $took s)"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stderr "ics-repair-run: $reason\\r\\n"
    printf "2 $reason\\r\\n" >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    expect_stand_in_not_run
    if [ "$took" -lt "$ANSWER_WITHIN" ]; then echo "ok: answered within $ANSWER_WITHIN s"; else ics_fail "took $took s"; fi
}

# The run lock made first by another program: every run that may run the tool is refused at once.
case_names_squatted_run_lock() {
    place_wrapper stand-in
    hold_name run
    local reason='no report: Global\\ics-repair-run was made by another program (no owner)'
    expect_refused "$reason"
    expect_refused "$reason" /ifneeded
    release_name
}

# The marker made first by another program: no run waits for it, and no tool starts.
case_names_squatted_marker() {
    place_wrapper stand-in
    hold_name marker
    local reason='no report: Global\\ics-repair-tool-at-work was made by another program (no owner)'
    expect_refused "$reason"
    expect_refused "$reason" /ifneeded
    release_name
}

# The log's lock made first by another program: the record is written without it, at once, and said so;
# the run's status is its own.
case_names_squatted_log_lock() {
    place_wrapper stand-in
    hold_name log
    local started=$SECONDS
    run_wrapper /check /log "$(windows_path "$WORK_DIR/runs.log")"
    echo "(answered in $((SECONDS - started)) s)"
    expect_exit 1
    expect_stderr "ics-repair-run: Global\\\\ics-repair-log was made by another program (no owner), the record is written without the log's lock\\r\\n"
    if LC_ALL=C grep -Eq "${RECORD_HEAD}1 Not repaired: " "$WORK_DIR/runs.log"; then
        echo "ok: the record was written"
    else
        ics_fail "no record: $(cat -v "$WORK_DIR/runs.log" 2>&1)"
    fi
    release_name
}

# The descriptor Windows makes of the wrapper's SDDL strings, byte for byte the one its objects must carry.
case_names_descriptor_bytes() {
    TOOL_RC=0
    w_out "$ICS_CASE_DIR/stdout.bin" "$ICS_WINDOWS_BUILD_DIR/ics-name-security.exe" || TOOL_RC=$?
    cat "$ICS_CASE_DIR/stdout.bin"
    expect_exit 0
    expect_stdout 'lock: same\r\nmarker: same\r\n'
}

CASES=(names_squatted_run_lock names_squatted_marker names_squatted_log_lock names_descriptor_bytes)

CASE_EXES=(ics-repair-run.exe ics-stand-in.exe ics-hold-lock.exe ics-name-security.exe)
ics_before_case() { ics_wrapper_folders; }

ics_case_main "$@"
