#!/usr/bin/env bash
# fleet_cases.sh NAME: runs one Wine case against ics-repair-run.exe in a prefix of its own (prefix.sh setup
# made it). fleet_cases.sh --list: the case names, one a line.
# Each case puts a copy of the wrapper in a folder of its own, beside the real tool, the stand-in program
# (ics-stand-in.exe) under the tool's name, or nothing; runs the wrapper from another folder with stdout
# and stderr to files, and checks both byte for byte, the exit status, the log and, for the real tool,
# the registry and the service.
set -u
. "$(dirname "$0")/lib.sh"

# What the stand-in writes in its modes (tests/wine/programs/StandIn.cpp).
STDERR_REPORT='Exception EInOutError in module ics-repair.exe at 0000000140001000.\r\nI/O error 112.\r\n\r\n'
RUNTIME_ERROR_LINE='Runtime error 217 at 0000000140001234\r\n'
ODD_BYTES_LINE='Error: %%PATH%% !e! ^& | < > "q" '"'a'"' `b` $c \x80\xE9\xFF\r\n'

# Every record's time lies within the run.
expect_log_times_between() {  # LOG-FILE FROM TO (ISO 8601 UTC)
    local log=$1 from=$2 to=$3 time
    while IFS= read -r time; do
        if [[ "$time" < "$from" || "$time" > "$to" ]]; then
            ics_fail "record time $time is not within $from .. $to"
        else
            echo "ok: record time $time is within the run"
        fi
    done < <(LC_ALL=C cut -d' ' -f1 "$log")
}

utc_now() { date -u +%Y-%m-%dT%H:%M:%SZ; }

# What a run says when Wine, under load, fails its tool's start with an internal error (1359).
WINE_TOOL_START_FAILURE='cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 1359)'

# Starts N wrappers at once from WORK_DIR, each with the given arguments; run I leaves its stdout in
# at-once/I.out, stderr in I.err and status in I.rc. A run Wine could not start is started again (it never
# ran, so it wrote no record); so is one whose tool Wine could not start, its record taken out of the logs.
# Prints how long all of them took, in seconds.

run_wrappers_at_once() {  # N ARGUMENTS...
    local count=$1 i started ended
    shift
    rm -rf "$ICS_CASE_DIR/at-once"
    mkdir -p "$ICS_CASE_DIR/at-once"
    started=$(date +%s.%N)
    for i in $(seq "$count"); do
        (
            local attempt rc out="$ICS_CASE_DIR/at-once/$i"
            for attempt in $(seq "$ICS_START_ATTEMPTS"); do
                cd "$WORK_DIR" && timeout 110 "$WINE64" "$BIN_DIR/ics-repair-run.exe" "$@" </dev/null >"$out.out" 2>"$out.err"
                rc=$?
                if ics_wine_could_not_start "$rc" "$out.out" "$out.err"; then
                    echo "(Wine could not start run $i, attempt $attempt)" >>"$ICS_CASE_DIR/at-once/retries.txt"
                # Wine's own internal error, under the load of many starts at once: the tool never ran.
                elif grep -qs "$WINE_TOOL_START_FAILURE" "$out.err"; then
                    echo "(Wine could not start run $i's tool, attempt $attempt)" >>"$ICS_CASE_DIR/at-once/retries.txt"
                else
                    break
                fi
                sleep 1
            done
            echo "$rc" >"$out.rc"
        ) &
    done
    wait
    # The records of the attempts whose tool Wine could not start, tried again above, are not the runs'.
    if grep -qs "tool, attempt" "$ICS_CASE_DIR/at-once/retries.txt"; then
        cat "$ICS_CASE_DIR/at-once/retries.txt"
        find "$WORK_DIR" -name '*.log' -exec sed -i "/$WINE_TOOL_START_FAILURE/d" {} +
    fi
    ended=$(date +%s.%N)
    AT_ONCE_SECONDS=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')
    echo "measured: $count runs at once took $AT_ONCE_SECONDS s"
}

# Every run of run_wrappers_at_once ended with this status, this stdout and no stderr.
expect_all_runs() {  # N STATUS STDOUT (printf format)
    local count=$1 i bad=0
    printf "$3" >"$ICS_CASE_DIR/expected-run.bin"
    for i in $(seq "$count"); do
        local out="$ICS_CASE_DIR/at-once/$i"
        if [ "$(cat "$out.rc")" != "$2" ] || ! cmp -s "$out.out" "$ICS_CASE_DIR/expected-run.bin" || [ -s "$out.err" ]; then
            bad=$((bad + 1))
            echo "run $i: status $(cat "$out.rc"), stdout $(od -An -c "$out.out" | head -2), stderr $(cat -v "$out.err")"
        fi
    done
    if [ "$bad" -eq 0 ]; then echo "ok: all $count runs gave status $2, the expected stdout and no stderr"; else ics_fail "$bad of $count runs differ"; fi
}

case_fleet_success() {
    ics_install_service
    place_wrapper real
    local from to
    from=$(utc_now)
    run_wrapper /LOG "$(windows_path "$WORK_DIR/runs.log")"
    to=$(utc_now)
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_repaired
    printf '0 Successful\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    expect_log_times_between "$WORK_DIR/runs.log" "$from" "$to"
}

case_fleet_reported_failure() {
    ics_install_service
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    ics_expected_disabled_report
    place_wrapper real
    local log="$WORK_DIR/runs.log" record
    run_wrapper /log "$(windows_path "$log")"
    expect_exit 1
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_service state STOPPED
    # Both lines in one record; a second run appends a second record.
    record=$(printf '1 Error: EOSError: System Error.  Code: 1058. '; LC_ALL=C tr '\000-\037\177' ' ' <"$ICS_CASE_DIR/message.bin")
    printf '%s\r\n' "$record" >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
    run_wrapper /log "$(windows_path "$log")"
    expect_exit 1
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    printf '%s\r\n%s\r\n' "$record" "$record" >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
}

case_fleet_tool_missing() {
    place_wrapper none
    run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stderr 'ics-repair-run: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)\r\n'
    printf '2 no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

# The tool's report on standard error reaches the wrapper's standard error unchanged.
case_fleet_stderr_report() {
    place_wrapper stand-in
    ICS_STAND_IN=stderr-report run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stderr "$STDERR_REPORT"
    printf '2 no report: the tool ended without a report line (exit 1)\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

case_fleet_runtime_error() {
    place_wrapper stand-in
    ICS_STAND_IN=runtime-error run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_stdout "$RUNTIME_ERROR_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '2 no report: the tool ended without a report line (exit 217), its output: Runtime error 217 at 0000000140001234\r\n' \
        >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

case_fleet_odd_bytes() {
    place_wrapper stand-in
    ICS_STAND_IN=odd-bytes run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 1
    expect_stdout "$ODD_BYTES_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    # The record in UTF-8: the bytes above 0x7F are the prefix's ANSI code page 1252.
    printf "1 $ODD_BYTES_LINE" | iconv -f CP1252 -t UTF-8 >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

# A program named ics-repair.exe in the current directory and on the search path never runs: without the
# tool beside the wrapper there is no run at all, and with it the real one runs.
case_fleet_decoy() {
    cp "$ICS_WINDOWS_BUILD_DIR/ics-stand-in.exe" "$WORK_DIR/ics-repair.exe" || ics_die "could not place the decoy"
    local search_path
    search_path="$(windows_path "$WORK_DIR");C:\\windows\\system32;C:\\windows"
    place_wrapper none
    WINEPATH=$search_path run_wrapper
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stand_in_not_run
    ics_install_service
    place_wrapper real
    WINEPATH=$search_path run_wrapper
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_stand_in_not_run
    expect_tool_value
    expect_service state RUNNING
}

# The log cannot be opened: said on stderr, and the status is the run's.
case_fleet_log_unwritable() {
    ics_install_service
    place_wrapper real
    run_wrapper /log "$(windows_path "$WORK_DIR/no-such-folder/runs.log")"
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_stderr 'ics-repair-run: cannot open the log file (CreateFileW, Windows error 3)\r\n'
    # A folder form whose folder is missing, the same.
    run_wrapper /log "$(windows_path "$WORK_DIR/no-such-folder")\\"
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_stderr 'ics-repair-run: cannot open the log file (CreateFileW, Windows error 3)\r\n'
    # A wildcard is part of the name, never expanded into more arguments (that would be the usage).
    : >"$WORK_DIR/a.log"
    : >"$WORK_DIR/b.log"
    run_wrapper /log '*.log'
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_stderr 'ics-repair-run: cannot open the log file (CreateFileW, Windows error 123)\r\n'
}

# Anything but a mode and "/log FILE": the usage line, status 2, and the program beside the wrapper does not run.
case_fleet_bad_argument() {
    place_wrapper stand-in
    expect_usage_errors /x /log "/log a b" "log a" "/log:a" "/check /ifneeded" "/ifneeded /ifneeded" "/check /log"
    expect_stand_in_not_run
}

# 50 runs at once into one log folder: each machine has its file there, and the runs of one machine take
# turns, so every record is whole.
case_fleet_log_folder_at_once() {
    place_wrapper stand-in
    mkdir -p "$WORK_DIR/logs"
    run_wrappers_at_once 50 /log "$(windows_path "$WORK_DIR/logs")\\"
    expect_all_runs 50 0 "$SUCCESS_LINE"
    the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 50 '0 Successful'
    # The folder named without the final separator is the same folder.
    run_wrapper /log "$(windows_path "$WORK_DIR/logs")"
    expect_exit 0
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 51 '0 Successful'
}
# The modes' check lines, and the record of one; a check changes nothing.
UNREPAIRED_FACTS='EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is stopped'

case_fleet_check_not_repaired() {
    place_wrapper stand-in
    local log="$WORK_DIR/runs.log"
    # Without the key, then with the key and without the value: both read as missing.
    ics_reg_delete_key "$ICS_TOOL_KEY"
    run_wrapper /check
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    w reg add "$ICS_TOOL_KEY" /f || ics_die "reg add $ICS_TOOL_KEY failed"
    run_wrapper /check
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed\r\n'
    ics_install_service
    ics_reg_set "$ICS_TOOL_KEY" "$ICS_TOOL_VALUE" REG_SZ 1
    run_wrapper /CHECK /log "$(windows_path "$log")"
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is not a REG_DWORD; SharedAccess start type is manual; SharedAccess is stopped\r\n'
    ics_reg_set "$ICS_TOOL_KEY" "$ICS_TOOL_VALUE" REG_DWORD 0
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    run_wrapper /log "$(windows_path "$log")" /check
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is 0; SharedAccess start type is disabled; SharedAccess is stopped\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '1 %s\r\n1 %s\r\n' \
        'Not repaired: EnableRebootPersistConnection is not a REG_DWORD; SharedAccess start type is manual; SharedAccess is stopped' \
        'Not repaired: EnableRebootPersistConnection is 0; SharedAccess start type is disabled; SharedAccess is stopped' \
        >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
    # Nothing ran and nothing changed.
    expect_stand_in_not_run
    expect_reg "$ICS_TOOL_KEY" "$ICS_TOOL_VALUE" "REG_DWORD 0x0"
    expect_service state STOPPED
    expect_start_count ""
}

case_fleet_check_repaired() {
    set_repaired
    place_wrapper stand-in
    run_wrapper /check /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 0
    expect_stdout 'Repaired\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '0 Repaired\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    expect_stand_in_not_run
    expect_start_count "REG_DWORD 0x1"
}

# The tool is not run on a repaired machine: the service keeps running from its one start.
case_fleet_ifneeded_repaired() {
    set_repaired
    place_wrapper real
    run_wrapper /ifneeded /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 0
    expect_stdout 'Repaired\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '0 Repaired\r\n' >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    expect_repaired
    expect_start_count "REG_DWORD 0x1"
}

# Check, repair, check: the transcript and its record; a second run finds it repaired and restarts nothing.
case_fleet_ifneeded_repair() {
    ics_install_service
    place_wrapper real
    local log="$WORK_DIR/runs.log"
    run_wrapper /IFNEEDED /log "$(windows_path "$log")"
    expect_exit 0
    expect_stdout "Not repaired: $UNREPAIRED_FACTS\\r\\n${SUCCESS_LINE}Repaired\\r\\n"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_repaired
    expect_start_count "REG_DWORD 0x1"
    run_wrapper /ifneeded /log "$(windows_path "$log")"
    expect_exit 0
    expect_stdout 'Repaired\r\n'
    expect_start_count "REG_DWORD 0x1"
    printf '0 Not repaired: %s Successful Repaired\r\n0 Repaired\r\n' "$UNREPAIRED_FACTS" >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$log" "$ICS_CASE_DIR/expected-log.bin"
}

expect_tool_value_missing() {
    expect_reg "$ICS_TOOL_KEY" "$ICS_TOOL_VALUE" ""
}

# A disabled service is left as it is, running: the tool would stop it and could not start it again.
case_fleet_ifneeded_disabled() {
    ics_install_service
    ics_scm start "$ICS_SERVICE" || ics_die "could not start the service"
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    place_wrapper real
    run_wrapper /ifneeded
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is disabled\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_service state RUNNING
    expect_start_count "REG_DWORD 0x1"
    expect_tool_value_missing
    # What it avoided: without a mode the tool stops the service and cannot start it again.
    ics_expected_disabled_report
    run_wrapper
    expect_exit 1
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    expect_service state STOPPED
}

# A service still starting when the wrapper starts: waited for, then repaired in one run (without the wait
# the tool's start request would meet the starting service and fail with 1056).
case_fleet_ifneeded_start_pending() {
    ics_install_service
    ics_set_param StartDelayMs 6000
    # Wine's sc.exe returns while the service is still starting.
    w sc start "$ICS_SERVICE" || ics_die "sc start $ICS_SERVICE failed"
    expect_service state START_PENDING
    place_wrapper real
    run_wrapper /ifneeded
    expect_exit 0
    expect_stdout "Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual\\r\\n${SUCCESS_LINE}Repaired\\r\\n"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_repaired
    expect_start_count "REG_DWORD 0x2"
}


# Five runs at once on the real service (a startup script and a start-up task, say): they take turns, so
# each restarts the service in full, each succeeds, and no start meets a service that is still busy.
case_fleet_runs_at_once() {
    ics_install_service
    place_wrapper real
    mkdir -p "$WORK_DIR/logs"
    run_wrappers_at_once 5 /log "$(windows_path "$WORK_DIR/logs")\\"
    expect_all_runs 5 0 "$SUCCESS_LINE"
    the_folder_log "$WORK_DIR/logs" && expect_records "$FOLDER_LOG" 5 '0 Successful'
    expect_repaired
    expect_start_count "REG_DWORD 0x5"
}

# Five /ifneeded runs at once on a machine that needs the repair: the first repairs it, the four after it
# find it repaired and touch nothing, so the service restarts once and every run says 0.
case_fleet_ifneeded_at_once() {
    ics_install_service
    place_wrapper real
    mkdir -p "$WORK_DIR/logs"
    run_wrappers_at_once 5 /ifneeded /log "$(windows_path "$WORK_DIR/logs")\\"
    local i repairs=0 repaired=0
    printf "Not repaired: $UNREPAIRED_FACTS\r\n${SUCCESS_LINE}Repaired\r\n" >"$ICS_CASE_DIR/repair.bin"
    printf 'Repaired\r\n' >"$ICS_CASE_DIR/repaired.bin"
    for i in 1 2 3 4 5; do
        local out="$ICS_CASE_DIR/at-once/$i"
        [ "$(cat "$out.rc")" = 0 ] && [ ! -s "$out.err" ] || ics_fail "run $i: status $(cat "$out.rc"), stderr $(cat -v "$out.err")"
        if cmp -s "$out.out" "$ICS_CASE_DIR/repair.bin"; then repairs=$((repairs + 1)); fi
        if cmp -s "$out.out" "$ICS_CASE_DIR/repaired.bin"; then repaired=$((repaired + 1)); fi
    done
    if [ "$repairs" = 1 ] && [ "$repaired" = 4 ]; then
        echo "ok: one run repaired, four found the machine repaired"
    else
        ics_fail "$repairs run(s) repaired and $repaired found it repaired, of 5"
    fi
    expect_repaired
    expect_start_count "REG_DWORD 0x1"
    if the_folder_log "$WORK_DIR/logs"; then
        {
            printf '0 Not repaired: %s Successful Repaired\r\n' "$UNREPAIRED_FACTS"
            for i in 1 2 3 4; do printf '0 Repaired\r\n'; done
        } >"$ICS_CASE_DIR/expected-log.bin"
        expect_log_records "$FOLDER_LOG" "$ICS_CASE_DIR/expected-log.bin"
    fi
}

# A log held by another program without sharing is waited for: for 3 s, the record comes after it; held
# far longer than the 10 s the wrapper waits (25 s, so that a slow start of the wrapper cannot reach the
# end of the hold), the open fails with the sharing violation and the run's status stays.
case_fleet_log_locked() {
    place_wrapper stand-in
    local log="$WORK_DIR/runs.log" held_ms hold_out
    : >"$log"
    for held_ms in 3000 25000; do
        # A file of its own each time: the holder's output must not be taken for an earlier one's.
        local hold_out="$ICS_CASE_DIR/hold-$held_ms.out"
        "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-hold-file.exe" "$(windows_path "$log")" "$held_ms" </dev/null \
            >"$hold_out" 2>>"$ICS_LOG" &
        local holder=$! waited=0
        until grep -qs held "$hold_out" || [ "$waited" -ge 600 ]; do sleep 0.1; waited=$((waited + 1)); done
        grep -qs held "$hold_out" || ics_die "the file holder did not hold the log: $(cat "$hold_out")"
        run_wrapper /log "$(windows_path "$log")"
        echo "(held for $held_ms ms; the holder says: $(tr -d '\r' <"$hold_out" | tr '\n' ' '))"
        expect_exit 0
        expect_stdout "$SUCCESS_LINE"
        if [ "$held_ms" = 3000 ]; then
            expect_empty "$ICS_CASE_DIR/stderr.txt"
            # The holder was letting go when the record came.
            grep -qs releasing "$hold_out" && echo "ok: the record came after the lock ended" ||
                ics_fail "the wrapper ended before the holder let go of the log"
            expect_records "$log" 1 '0 Successful'
        else
            expect_stderr 'ics-repair-run: cannot open the log file (CreateFileW, Windows error 32)\r\n'
            grep -qs releasing "$hold_out" && ics_fail "the holder let go before the wrapper gave up"
            expect_records "$log" 1 '0 Successful'
        fi
        wait "$holder"
    done
}

# On a Russian system (ANSI code page 1251) the record holds the report in UTF-8; standard output keeps the
# tool's bytes in 1251.
case_fleet_record_russian() {
    ics_install_service
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    LC_ALL=ru_RU.UTF-8 ics_expected_disabled_report
    LC_ALL=C grep -q $'[\x80-\xff]' "$ICS_CASE_DIR/message.bin" || ics_die "the Russian text for 1058 is plain ASCII"
    place_wrapper real
    LC_ALL=ru_RU.UTF-8 run_wrapper /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 1
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    {
        printf '1 Error: EOSError: System Error.  Code: 1058. '
        LC_ALL=C tr '\000-\037\177' ' ' <"$ICS_CASE_DIR/message.bin" | iconv -f CP1251 -t UTF-8
        printf '\r\n'
    } >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    if iconv -f UTF-8 -t UTF-8 "$WORK_DIR/runs.log" >/dev/null 2>&1; then echo "ok: the log is UTF-8"; else ics_fail "the log is not UTF-8"; fi
}

# The tool runs inside a job of the wrapper's, so that at the deadline whatever it started ends with it.
case_fleet_tool_in_job() {
    place_wrapper stand-in
    ICS_STAND_IN=in-job run_wrapper
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
}

# Waits up to 10 s until the service shows STATE.
wait_for_service_state() {  # STATE
    local waited=0
    until [ "$(ics_service_field state)" = "$1" ] || [ "$waited" -ge 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    expect_service state "$1"
}

# A repaired machine whose service is still starting when /ifneeded looks, and whose start then fails: the
# verdict waits for it, finds it stopped, and the tool's start fails in turn. Not "Repaired".
case_fleet_ifneeded_start_fails_while_pending() {
    set_repaired
    ics_set_param StartMode 1
    ics_set_param StartDelayMs 5000
    ics_scm stop "$ICS_SERVICE" || ics_die "could not stop the service"
    w sc start "$ICS_SERVICE" >/dev/null 2>&1
    expect_service state START_PENDING
    place_wrapper real
    run_wrapper /ifneeded
    expect_exit 1
    expect_stdout 'Not repaired: SharedAccess is stopped\r\nError: Exception: error starting service SharedAccess\r\nNot repaired: SharedAccess is stopped\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_service state STOPPED
}

# A start that stays pending past the tool's own 60 s wait and then fails: the last check waits for it too,
# so the run ends "Not repaired", not "Repaired" on a service that is about to stop.
case_fleet_ifneeded_start_pending_past_tool_wait() {
    ics_install_service
    ics_set_param StartMode 1
    ics_set_param StartDelayMs 66000
    place_wrapper real
    run_wrapper /ifneeded
    expect_exit 1
    expect_stdout "Not repaired: $UNREPAIRED_FACTS\\r\\nError: Exception: error starting service SharedAccess\\r\\nNot repaired: SharedAccess is stopped\\r\\n"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_service state STOPPED
}

# A paused service is not given to the tool, which stops only a running one (it would meet 1056 twice):
# the check line alone, status 1, nothing changed.
case_fleet_ifneeded_paused() {
    ics_install_service
    ics_set_param PauseOnStart 1
    w sc start "$ICS_SERVICE" >/dev/null 2>&1
    wait_for_service_state PAUSED
    place_wrapper real
    run_wrapper /ifneeded /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 1
    expect_stdout 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is paused\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '1 Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is paused\r\n' \
        >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
    expect_service state PAUSED
    expect_start_count "REG_DWORD 0x1"
    expect_tool_value_missing
}

# No tool beside the wrapper: no answer, status 2, and the record says why before the transcript.
case_fleet_ifneeded_tool_missing() {
    ics_install_service
    place_wrapper none
    run_wrapper /ifneeded /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 2
    expect_stdout "Not repaired: $UNREPAIRED_FACTS\\r\\nNot repaired: $UNREPAIRED_FACTS\\r\\n"
    expect_stderr 'ics-repair-run: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)\r\n'
    printf '2 no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2), its output: Not repaired: %s Not repaired: %s\r\n' \
        "$UNREPAIRED_FACTS" "$UNREPAIRED_FACTS" >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

# 3 MB of output: all of it handed on; the record is cut in the tool's output, and the last check line,
# which gives the status, stays whole at its end.
case_fleet_ifneeded_long_output() {
    ics_install_service
    place_wrapper stand-in
    ICS_STAND_IN=long-output run_wrapper /ifneeded /log "$(windows_path "$WORK_DIR/runs.log")"
    expect_exit 1
    local line="Not repaired: $UNREPAIRED_FACTS"
    {
        printf '%s\r\nError: ' "$line"
        head -c $((48 * 65536)) /dev/zero | tr '\0' x
        printf '\r\n%s\r\n' "$line"
    } >"$ICS_CASE_DIR/expected.bin"
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    {
        printf '1 %s Error: ' "$line"
        head -c $((2048 - 2 * ${#line} - 2 - 7)) /dev/zero | tr '\0' x
        printf ' %s\r\n' "$line"
    } >"$ICS_CASE_DIR/expected-log.bin"
    expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-log.bin"
}

# /check only reads: while another run holds the run lock it answers at once, with its line.
case_fleet_check_while_locked() {
    ics_install_service
    place_wrapper stand-in
    local hold_out="$ICS_CASE_DIR/hold.out"
    "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-hold-lock.exe" 30000 </dev/null >"$hold_out" 2>>"$ICS_LOG" &
    local holder=$! waited=0
    until grep -qs held "$hold_out" || [ "$waited" -ge 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    grep -qs held "$hold_out" || ics_die "the lock holder did not take the lock: $(cat "$hold_out")"
    local started=$SECONDS
    run_wrapper /check
    expect_exit 1
    expect_stdout "Not repaired: $UNREPAIRED_FACTS\\r\\n"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    if kill -0 "$holder" 2>/dev/null; then
        echo "ok: answered in $((SECONDS - started)) s while the lock was held"
    else
        ics_fail "the lock holder ended before /check answered"
    fi
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
}

# The wrapper's test build whose allocations fail from the Nth on (ics-memory-probe-run.exe), in /check and in
# the default mode, N from the first allocation after the C run time's start (the run time's exception
# state, which the wrapper takes first, is the 1st) until a run comes through: each run that ran out says
# so on standard error and ends with status 2; once the run has its arguments, its record says "no report:
# out of memory"; the end of the run takes no heap, so from there on the run's own record is written.
run_short_of_memory() {  # N ARGUMENTS...
    local n=$1
    shift
    rm -f "$WORK_DIR/runs.log"
    ICS_MEMORY_PROBE_FAIL_FROM=$n run_wrapper "$@" /log "$(windows_path "$WORK_DIR/runs.log")"
}

expect_short_of_memory_sweep() {  # CLEAN-STATUS CLEAN-RECORD (printf format) ARGUMENTS...
    local clean=$1 record=$2 n recorded=0 said=0 after=0
    shift 2
    printf "$record\r\n" >"$ICS_CASE_DIR/expected-clean.bin"
    printf '2 no report: out of memory\r\n' >"$ICS_CASE_DIR/expected-short.bin"
    printf 'ics-repair-run: out of memory\r\n' >"$ICS_CASE_DIR/expected-line.bin"
    for n in $(seq 2 60); do
        run_short_of_memory "$n" "$@"
        if [ "$TOOL_RC" = "$clean" ] && [ ! -s "$ICS_CASE_DIR/stderr.txt" ]; then
            expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-clean.bin"
            echo "ok: from allocation $n on the run comes through: status $clean"
            break
        fi
        said=$((said + 1))
        cmp -s "$ICS_CASE_DIR/stderr.txt" "$ICS_CASE_DIR/expected-line.bin" ||
            ics_fail "allocations from $n failing: stderr $(cat -v "$ICS_CASE_DIR/stderr.txt")"
        # Memory that ran out once the record was written (the event, the output's end): that one record,
        # and its status.
        if [ "$TOOL_RC" = "$clean" ]; then
            after=$((after + 1))
            expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-clean.bin"
            continue
        fi
        [ "$TOOL_RC" = 2 ] || ics_fail "allocations from $n failing: status $TOOL_RC"
        if [ -s "$WORK_DIR/runs.log" ]; then
            recorded=$((recorded + 1))
            LAST_RECORDED=$n
            expect_log_records "$WORK_DIR/runs.log" "$ICS_CASE_DIR/expected-short.bin"
        fi
    done
    [ "$recorded" -gt 0 ] || ics_fail "no run that ran out of memory wrote its record"
    echo "measured: $said runs out of memory, each said; $recorded recorded as out of memory (status 2), $after after their own record (its status)"
}

case_fleet_out_of_memory() {
    ics_install_service
    place_wrapper real
    cp "$ICS_WINDOWS_BUILD_DIR/ics-memory-probe-run.exe" "$BIN_DIR/ics-repair-run.exe" || ics_die "could not copy the probe"
    expect_short_of_memory_sweep 1 "1 $(printf '%s' 'Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is stopped')" /check
    expect_short_of_memory_sweep 0 '0 Successful'
    # The event of a run that recorded it, as Wine's event log channel shows it: an error event with the
    # record's text. Where a run runs out depends a little on its threads' timing, so the allocation the
    # sweep found is tried again, and those near it, until a run records it.
    local n found=
    for n in "$LAST_RECORDED" $(seq $((LAST_RECORDED > 6 ? LAST_RECORDED - 5 : 2)) $((LAST_RECORDED + 5))); do
        WINEDEBUG=-all,+eventlog run_short_of_memory "$n"
        if LC_ALL=C grep -aq 'no report: out of memory' "$WORK_DIR/runs.log" 2>/dev/null; then
            found=$n
            break
        fi
    done
    [ -n "$found" ] || ics_fail "no run near allocation $LAST_RECORDED recorded that it ran out of memory"
    if grep -Eq '^[0-9a-f]+:err:eventlog:ReportEventW L"no report: out of memory"$' "$ICS_CASE_DIR/stderr.txt"; then
        echo "ok: allocations from $found failing: the error event says no report: out of memory"
    else
        ics_fail "no error event of the run: $(grep -a eventlog "$ICS_CASE_DIR/stderr.txt")"
    fi
}

CASES=(fleet_success fleet_reported_failure fleet_tool_missing fleet_stderr_report fleet_runtime_error
    fleet_odd_bytes fleet_decoy fleet_log_unwritable fleet_bad_argument fleet_check_not_repaired fleet_check_repaired
    fleet_ifneeded_repaired fleet_ifneeded_repair fleet_ifneeded_disabled fleet_ifneeded_start_pending
    fleet_log_folder_at_once fleet_runs_at_once fleet_ifneeded_at_once fleet_log_locked fleet_record_russian
    fleet_tool_in_job fleet_ifneeded_start_fails_while_pending fleet_ifneeded_start_pending_past_tool_wait
    fleet_ifneeded_paused fleet_ifneeded_tool_missing fleet_ifneeded_long_output fleet_check_while_locked
    fleet_out_of_memory)

CASE_EXES=(ics-repair.exe ics-repair-run.exe ics-stand-in.exe ics-test-service.exe ics-scm.exe ics-format-message.exe
    ics-hold-file.exe ics-hold-lock.exe ics-memory-probe-run.exe)
ics_before_case() { ics_wrapper_folders; }

ics_case_main "$@"
