#!/usr/bin/env bash
# event_cases.sh NAME: runs one Wine case of the wrapper's events in a prefix of its own (prefix.sh setup made
# it). event_cases.sh --list: the case names, one a line.
# Wine's ReportEventW writes no log, but says each call on its debug channels: the type and the id on
# advapi's fixme class, each string on the eventlog channel (in the class err, warn or trace, by the type).
# A case runs the wrapper with those channels on, reads what the run reported from its standard error, and
# checks the wrapper's own lines apart from Wine's.
set -u
. "$(dirname "$0")/lib.sh"

# The message ids, as the wrapper reports them and as its message table holds them: the event id in the low
# 16 bits, the severity (informational 1, warning 2, error 3) in the top two, the customer bit below them.
ID_ALREADY_REPAIRED=0x600003e8
ID_REPAIRED=0x600003e9
ID_NOT_REPAIRED=0xa00003ea
ID_NO_ANSWER=0xe00003eb
TYPE_INFORMATION=0x0004
TYPE_WARNING=0x0002
TYPE_ERROR=0x0001

# Runs the wrapper with Wine's event channels on; then the events it reported, "TYPE ID STRING" a line with
# STRING as Wine shows it (L"..."), are in events.txt, the calls of the event log in event-calls.txt, and
# the wrapper's own standard error, without Wine's lines, in stderr.txt.
run_reporting_wrapper() {
    WINEDEBUG=-all,+eventlog,fixme+advapi run_wrapper "$@"
    local debug="$ICS_CASE_DIR/debug.txt"
    mv "$ICS_CASE_DIR/stderr.txt" "$debug"
    LC_ALL=C awk -F, '
        /^[0-9a-f]+:fixme:advapi:ReportEventW / { type = $2; id = $4; next }
        /^[0-9a-f]+:(err|warn|trace):eventlog:ReportEventW / { sub(/^[^ ]* /, ""); print type " " id " " $0 }
    ' "$debug" >"$ICS_CASE_DIR/events.txt"
    LC_ALL=C grep -Eo ':fixme:advapi:(RegisterEventSourceW|ReportEventW|DeregisterEventSource) ' "$debug" |
        sed -E 's/^:fixme:advapi:| $//g' >"$ICS_CASE_DIR/event-calls.txt" || true
    LC_ALL=C grep -Ev '^[0-9a-f]+:(fixme|err|warn|trace):' "$debug" >"$ICS_CASE_DIR/stderr.txt" || true
}

# The one event of the run: its type, its id and its string, which is the record's text after its status.
expect_event() {  # TYPE ID TEXT (the log record after its status, as the log in WORK_DIR holds it)
    local text=$3 escaped
    escaped=${text//\\/\\\\}
    escaped=${escaped//\"/\\\"}
    printf '%s %s L"%s"\n' "$1" "$2" "$escaped" >"$ICS_CASE_DIR/expected-events.txt"
    if cmp -s "$ICS_CASE_DIR/expected-events.txt" "$ICS_CASE_DIR/events.txt"; then
        echo "ok: one event, $1 $2 \"$text\""
    else
        ics_fail "events: expected $(cat "$ICS_CASE_DIR/expected-events.txt"), got $(cat "$ICS_CASE_DIR/events.txt")"
    fi
    printf 'RegisterEventSourceW\nReportEventW\nDeregisterEventSource\n' >"$ICS_CASE_DIR/expected-calls.txt"
    if cmp -s "$ICS_CASE_DIR/expected-calls.txt" "$ICS_CASE_DIR/event-calls.txt"; then
        echo "ok: the local source registered, one event reported, the source deregistered"
    else
        ics_fail "event log calls: $(tr '\n' ';' <"$ICS_CASE_DIR/event-calls.txt")"
    fi
    grep -qs ':RegisterEventSourceW ((null),L"ics-repair")' "$ICS_CASE_DIR/debug.txt" &&
        echo "ok: the source is ics-repair on this machine" || ics_fail "the source registered is not ics-repair"
}

expect_no_event() {
    if [ -s "$ICS_CASE_DIR/events.txt" ] || [ -s "$ICS_CASE_DIR/event-calls.txt" ]; then
        ics_fail "an event was reported: $(cat "$ICS_CASE_DIR/events.txt" "$ICS_CASE_DIR/event-calls.txt")"
    else
        echo "ok: no event"
    fi
}

# The text of the last record of the log, after its status.
record_text() {  # LOG
    tail -n 1 "$1" | tr -d '\r' | LC_ALL=C sed -E "s/${RECORD_HEAD}[0-2] ?//"
}

# The default mode with the real tool: repaired, 1001; the record's text is the event's string.
case_event_default_repaired() {
    ics_install_service
    place_wrapper real
    local log="$WORK_DIR/runs.log"
    run_reporting_wrapper /log "$(windows_path "$log")"
    expect_exit 0
    expect_stdout "$SUCCESS_LINE"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_repaired
    [ "$(record_text "$log")" = Successful ] && echo "ok: the record says Successful" || ics_fail "record: $(cat "$log")"
    expect_event "$TYPE_INFORMATION" "$ID_REPAIRED" "$(record_text "$log")"
}

# The real tool on a disabled service: not repaired, 1002, with both lines of the report.
case_event_default_not_repaired() {
    ics_install_service
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    ics_expected_disabled_report
    place_wrapper real
    local log="$WORK_DIR/runs.log"
    run_reporting_wrapper /log "$(windows_path "$log")"
    expect_exit 1
    expect_stdout_file "$ICS_CASE_DIR/expected.bin"
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_event "$TYPE_WARNING" "$ID_NOT_REPAIRED" "$(record_text "$log")"
    [[ "$(record_text "$log")" == "Error: EOSError: System Error.  Code: 1058. "?* ]] &&
        echo "ok: the string holds both lines of the report" || ics_fail "record: $(cat "$log")"
}

# No tool beside the wrapper: no answer, 1003, with the reason.
case_event_no_tool() {
    place_wrapper none
    local log="$WORK_DIR/runs.log"
    run_reporting_wrapper /log "$(windows_path "$log")"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    expect_stderr 'ics-repair-run: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)\r\n'
    expect_event "$TYPE_ERROR" "$ID_NO_ANSWER" 'no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)'
    [ "$(record_text "$log")" = 'no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)' ] &&
        echo "ok: the record says the same" || ics_fail "record: $(cat "$log")"
}

# /ifneeded on a repaired machine: 1000, and the tool did not run; on one that needs it: 1001 with the
# whole transcript.
case_event_ifneeded() {
    set_repaired
    place_wrapper real
    run_reporting_wrapper /ifneeded
    expect_exit 0
    expect_stdout 'Repaired\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_start_count "REG_DWORD 0x1"
    expect_event "$TYPE_INFORMATION" "$ID_ALREADY_REPAIRED" Repaired
    ics_reset
    ics_install_service
    run_reporting_wrapper /ifneeded
    expect_exit 0
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_event "$TYPE_INFORMATION" "$ID_REPAIRED" \
        'Not repaired: EnableRebootPersistConnection is missing; SharedAccess start type is manual; SharedAccess is stopped Successful Repaired'
}

# /check reports no event, whatever it finds; nor does a usage error.
case_event_check_none() {
    place_wrapper stand-in
    run_reporting_wrapper /check
    expect_exit 1
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    expect_no_event
    set_repaired
    run_reporting_wrapper /check
    expect_exit 0
    expect_stdout 'Repaired\r\n'
    expect_no_event
    run_reporting_wrapper /bogus
    expect_exit 2
    expect_no_event
}

# FormatMessageW on the built wrapper gives each event's text with its string; an id without the severity
# bits finds nothing, so the ids reported must be the message ids in full.
case_event_messages() {
    local wrapper id text out="$ICS_CASE_DIR/message.bin" string='Not repaired: x; y'
    wrapper=$(windows_path "$ICS_WINDOWS_BUILD_DIR/ics-repair-run.exe")
    while IFS='|' read -r id text; do
        w_out "$out" "$ICS_WINDOWS_BUILD_DIR/ics-event-message.exe" "$wrapper" "$id" "$string" ||
            { ics_fail "no message $id in the wrapper"; continue; }
        printf '%s\r\n%s' "$text" "$string" >"$ICS_CASE_DIR/expected-message.bin"
        if cmp -s "$ICS_CASE_DIR/expected-message.bin" "$out"; then
            echo "ok: $id is \"$text\" and the string"
        else
            ics_fail "message $id: $(od -An -c "$out")"
        fi
    done <<EOF_MESSAGES
$ID_ALREADY_REPAIRED|The machine was already repaired: the tool did not run.
$ID_REPAIRED|The tool ran and the machine is repaired.
$ID_NOT_REPAIRED|The machine is not repaired.
$ID_NO_ANSWER|The run gave no answer: the machine's state is not known.
EOF_MESSAGES
    for id in 1000 1001 1002 1003; do
        if w_out "$out" "$ICS_WINDOWS_BUILD_DIR/ics-event-message.exe" "$wrapper" "$id" "$string"; then
            ics_fail "$id without its severity has a message: $(cat "$out")"
        else
            echo "ok: $id without its severity has no message"
        fi
    done
}

# A string as Wine's debug output shows it (L"...", with \hhhh for a character above 0x7E and \\ \" \n
# \r \t escaped) in UTF-8.
wine_string_utf8() {
    python3 -c '
import re, sys
shown = sys.stdin.read().rstrip("\n")
if not (shown.startswith("L\"") and shown.endswith("\"")):
    sys.exit("not a string as Wine shows it: " + shown)
escapes = {"n": "\n", "r": "\r", "t": "\t"}
def char(match):
    code = match.group(1)
    return chr(int(code, 16)) if len(code) == 4 else escapes.get(code, code)
sys.stdout.buffer.write(re.sub(r"\\([0-9a-f]{4}|.)", char, shown[2:-1]).encode())'
}

# On a Russian system (ANSI code page 1251) the string is the record's UTF-8 in UTF-16: each character of
# the system's text, not its bytes.
case_event_record_russian() {
    ics_install_service
    ics_scm config "$ICS_SERVICE" disabled || ics_die "could not disable the service"
    place_wrapper real
    local log="$WORK_DIR/runs.log" shown
    LC_ALL=ru_RU.UTF-8 run_reporting_wrapper /log "$(windows_path "$log")"
    expect_exit 1
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    printf '%s' "$(record_text "$log")" >"$ICS_CASE_DIR/record-text.bin"
    LC_ALL=C grep -q $'[\x80-\xff]' "$ICS_CASE_DIR/record-text.bin" || ics_die "the Russian record is plain ASCII"
    LC_ALL=C awk '{ print $1 " " $2 }' "$ICS_CASE_DIR/events.txt" >"$ICS_CASE_DIR/event-kind.txt"
    [ "$(cat "$ICS_CASE_DIR/event-kind.txt")" = "$TYPE_WARNING $ID_NOT_REPAIRED" ] &&
        echo "ok: one warning event, $ID_NOT_REPAIRED" || ics_fail "events: $(cat "$ICS_CASE_DIR/events.txt")"
    shown=$(LC_ALL=C cut -d' ' -f3- "$ICS_CASE_DIR/events.txt")
    printf '%s\n' "$shown" | wine_string_utf8 >"$ICS_CASE_DIR/event-string.bin"
    if cmp -s "$ICS_CASE_DIR/record-text.bin" "$ICS_CASE_DIR/event-string.bin"; then
        echo "ok: the string is the record's text, $(wc -c <"$ICS_CASE_DIR/event-string.bin") bytes of UTF-8"
    else
        ics_fail "string $(od -An -c "$ICS_CASE_DIR/event-string.bin"), record $(od -An -c "$ICS_CASE_DIR/record-text.bin")"
    fi
}

CASES=(event_default_repaired event_default_not_repaired event_no_tool event_ifneeded event_check_none event_messages
    event_record_russian)

CASE_EXES=(ics-repair.exe ics-repair-run.exe ics-stand-in.exe ics-test-service.exe ics-scm.exe ics-format-message.exe
    ics-event-message.exe)
ics_before_case() { ics_wrapper_folders; }

ics_case_main "$@"
