#!/usr/bin/env bash
# output_cases.sh NAME: runs one Wine case of the wrapper's own output (a standard output or error that
# nobody reads) in a prefix of its own (prefix.sh setup made it). output_cases.sh --list: the case names.
# Each case runs the wrapper beside the stand-in program (ics-stand-in.exe) under the tool's name.
set -u
. "$(dirname "$0")/lib.sh"

# Waits until FILE exists and is not empty, at most SECONDS.
wait_for_file() {  # FILE SECONDS
    local waited=0
    until [ -s "$1" ] || [ "$waited" -ge $(($2 * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ -s "$1" ]
}

# Runs the wrapper with the stand-in in MODE (its 3 MB report unless given), the handle named (stdout or
# stderr) into a pipe that nobody reads, the other into a file, the record to LOG (runs.log in the work
# folder unless given); the status goes to rc.txt once the wrapper has ended. The reader that never reads is
# ended after the case.
run_unread() {  # stdout | stderr [MODE [LOG]]
    local rc="$ICS_CASE_DIR/rc.txt" mode=${2:-long-output} log
    log=${3:-$(windows_path "$WORK_DIR/runs.log")}
    rm -f "$rc"
    if [ "$1" = stdout ]; then
        (cd "$WORK_DIR" && ICS_STAND_IN=$mode WINEDEBUG=-all,+eventlog,fixme+advapi timeout 110 "$WINE64" \
            "$BIN_DIR/ics-repair-run.exe" /log "$log" </dev/null 2>"$ICS_CASE_DIR/debug.txt"
        echo $? >"$rc") | sleep 200 &
    else
        # The pipe is filled before the wrapper starts, so that its first line on standard error already meets
        # a full pipe: the filler waits in its write as long as the reader does not read.
        ( (head -c 1048576 /dev/zero >&2 &)
        cd "$WORK_DIR" && ICS_STAND_IN=$mode timeout 110 "$WINE64" "$BIN_DIR/ics-repair-run.exe" \
            /log "$log" </dev/null >"$ICS_CASE_DIR/stdout.bin"
        echo $? >"$rc") 2>&1 >/dev/null | sleep 200 &
    fi
    local reader=$! started=$SECONDS
    wait_for_file "$rc" 60 || ics_fail "the wrapper had not ended after 60 s with its $1 unread"
    echo "(the wrapper ended after about $((SECONDS - started)) s, standard $1 unread)"
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    TOOL_RC=$(cat "$rc" 2>/dev/null)
}

# The tool's 3 MB meet a standard output that nobody reads: the wrapper still ends at once, with its status,
# its record and its event (before, its write waited for a reader for ever).
case_output_stdout_unread() {
    place_wrapper stand-in
    run_unread stdout
    expect_exit 1
    local record
    record=$(tr -d '\r' <"$WORK_DIR/runs.log" 2>/dev/null | cut -d' ' -f3-5)
    if [ "${record:0:16}" = "1 Error: xxxxxxx" ]; then
        echo "ok: the record is written"
    else
        ics_fail "no record: $(head -c 200 "$WORK_DIR/runs.log" 2>/dev/null)"
    fi
    # The warning of a run that is not repaired: its type and its message id, as advapi's stub shows them.
    if LC_ALL=C grep -aEqs ':fixme:advapi:ReportEventW \([0-9A-F]+,0x0002,0x0000,0xa00003ea,' "$ICS_CASE_DIR/debug.txt"; then
        echo "ok: the event is reported"
    else
        ics_fail "no event was reported"
    fi
    if LC_ALL=C grep -aqs 'its standard output did not take all it was given in time' "$ICS_CASE_DIR/debug.txt"; then
        echo "ok: standard error says what standard output did not take"
    else
        ics_fail "standard error does not say what standard output did not take"
    fi
}

# Standard error is a pipe that is full and nobody reads, and the wrapper has a line to say there (its log
# cannot be opened): it still ends at once with its status, and its standard output holds the report.
case_output_stderr_unread() {
    place_wrapper stand-in
    run_unread stderr long-output 'Z:\no\such\folder\runs.log'
    expect_exit 1
    if [ "$(head -c 16 "$ICS_CASE_DIR/stdout.bin" 2>/dev/null)" = "Error: xxxxxxxxx" ] &&
        [ "$(wc -c <"$ICS_CASE_DIR/stdout.bin")" -gt 3000000 ]; then
        echo "ok: standard output holds the tool's 3 MB"
    else
        ics_fail "standard output holds $(wc -c <"$ICS_CASE_DIR/stdout.bin" 2>/dev/null) bytes"
    fi
}

# The tool's own report on standard error meets the same full pipe: the tool writes it to the wrapper, not
# to the pipe, so it ends at once, and so does the run, with its record (before, the tool waited in its
# write until its deadline).
case_output_tool_stderr_unread() {
    place_wrapper stand-in
    run_unread stderr stderr-report
    expect_exit 2
    printf '2 no report: the tool ended without a report line (exit 1)\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

CASES=(output_stdout_unread output_stderr_unread output_tool_stderr_unread)

CASE_EXES=(ics-repair-run.exe ics-stand-in.exe ics-scm.exe)
ics_before_case() {
    BIN_DIR=$ICS_CASE_DIR/bin
    WORK_DIR=$ICS_CASE_DIR/work
    mkdir -p "$WORK_DIR"
}

ics_case_main "$@"
