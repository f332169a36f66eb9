#!/usr/bin/env bash
# toolrun_cases.sh NAME: runs one Wine case of the tool's run under ics-repair-run.exe (its end, a killed
# wrapper) in a prefix of its own (prefix.sh setup made it). toolrun_cases.sh --list: the case names.
# Each case runs the wrapper beside the stand-in program (ics-stand-in.exe) under the tool's name, from
# another folder, where the stand-in leaves its files.
set -u
. "$(dirname "$0")/lib.sh"

# Waits until FILE holds a line matching the extended regular expression, at most SECONDS.
wait_for_line() {  # FILE REGEX SECONDS
    local waited=0
    until grep -Eqs "$2" "$1" || [ "$waited" -ge $(($3 * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    grep -Eqs "$2" "$1"
}

# The tool reports and ends at once, leaving a child that holds its output pipe: the wrapper ends when the
# tool does, with its report, and ends the child with it (before, it waited for the pipe until its
# deadline, and lost the report).
case_toolrun_child_holds_pipe() {
    place_wrapper stand-in
    ICS_STAND_IN=grandchild run_wrapper
    expect_exit 0
    expect_stdout 'Successful\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    local alive="$WORK_DIR/stand-in-alive.txt" before after
    if [ -e "$alive" ]; then echo "ok: the child ran while the tool ended"; else ics_fail "the child never ran"; fi
    # The child rewrites its count every 200 ms while it lives.
    before=$(cat "$alive" 2>/dev/null)
    sleep 1
    after=$(cat "$alive" 2>/dev/null)
    if [ "$before" = "$after" ]; then
        echo "ok: the child was ended with the tool (its count stays $after)"
    else
        ics_fail "the child still runs after the wrapper ended (count $before, then $after)"
    fi
    # Whatever happened, the child goes now: it must not hold the prefix's marker for later cases.
    : >"$WORK_DIR/stand-in-stop.txt"
}

# A wrapper killed while its tool works: the tool goes on (its job has no kill-on-close, so a service
# restart is never cut short), and the next run, which gets the abandoned lock at once, starts its tool
# only after the first one has ended: start, end, start, end.
case_toolrun_killed_wrapper() {
    place_wrapper stand-in
    local times="$WORK_DIR/stand-in-times.txt" first
    (cd "$WORK_DIR" && ICS_STAND_IN=slow exec "$WINE64" "$BIN_DIR/ics-repair-run.exe" </dev/null \
        >"$ICS_CASE_DIR/first.out" 2>"$ICS_CASE_DIR/first.err") &
    first=$!
    wait_for_line "$times" '^start ' 60 || ics_die "the first run's tool did not start: $(cat "$ICS_CASE_DIR/first.err")"
    kill -KILL "$first"
    wait "$first" 2>/dev/null
    echo "(the first wrapper, process $first, killed while its tool works)"
    ICS_STAND_IN=slow run_wrapper
    expect_exit 0
    expect_stdout 'Successful\r\n'
    expect_empty "$ICS_CASE_DIR/stderr.txt"
    echo "--- the tools' starts and ends:"
    tr -d '\r' <"$times"
    local order pids
    order=$(tr -d '\r' <"$times" | cut -d' ' -f1 | tr '\n' ' ')
    pids=$(tr -d '\r' <"$times" | cut -d' ' -f2 | tr '\n' ' ')
    if [ "$order" = "start end start end " ]; then
        echo "ok: the second tool started after the first had ended"
    else
        ics_fail "the tools ran as: $order"
    fi
    read -r a b c d <<<"$pids"
    if [ "$a" = "$b" ] && [ "$c" = "$d" ] && [ "$a" != "$c" ]; then
        echo "ok: two tools, each started and ended"
    else
        ics_fail "the starts and ends are not two tools' in turn: $pids"
    fi
}

CASES=(toolrun_child_holds_pipe toolrun_killed_wrapper)

CASE_EXES=(ics-repair-run.exe ics-stand-in.exe ics-scm.exe)
ics_before_case() {
    BIN_DIR=$ICS_CASE_DIR/bin
    WORK_DIR=$ICS_CASE_DIR/work
    mkdir -p "$WORK_DIR"
}

ics_case_main "$@"
