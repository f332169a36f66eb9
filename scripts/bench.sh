#!/usr/bin/env bash
# Times the tool and the wrapper under Wine and prints the figures; not a test: it fails only when it
# cannot run. Each row times two programs in turns (A, B, A, B, ...) within one run, so that a change in
# the machine's load meets both, and prints the median and the minimum wall time of each:
#   the tool against ics-bench-floor.exe, the same Windows calls with nothing around them, polling the
#     service each millisecond, on a service that gives no wait hints (the tool then polls too);
#   the wrapper running the tool against the tool alone: the wrapper's own cost;
#   the wrapper's /check against a process that only exits, once the wrapper has /check.
# A wall time includes Wine's start of the process, the same for both of a row.
# Usage: bench.sh [ROUNDS] (default 21). Uses its own Wine prefix (build/bench-prefix) and stops that
# prefix's wineserver at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
ROUNDS=${1:-21}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }

bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" >/dev/null

export ICS_WINDOWS_BUILD_DIR="$ROOT/build/windows"
export WINEPREFIX="$ROOT/build/bench-prefix"
. "$ROOT/tests/wine/lib.sh"
ics_find_wine
for exe in ics-repair.exe ics-repair-run.exe ics-bench-floor.exe ics-bench-empty.exe ics-test-service.exe; do
    ics_require_exe "$exe"
done

ICS_CASE_DIR="$ROOT/build/bench"
rm -rf "$ICS_CASE_DIR"
mkdir -p "$ICS_CASE_DIR"
ICS_LOG="$ICS_CASE_DIR/wine.log"
: >"$ICS_LOG"

stop_server() { "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; }
trap stop_server EXIT

# A fresh prefix; services die with the server, so it stays up until the end.
if [ -e "$WINEPREFIX" ]; then
    [ -f "$WINEPREFIX/system.reg" ] || ics_die "$WINEPREFIX exists but is no Wine prefix; not deleting it"
    stop_server
    timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
fi
timeout 120 "$WINE64" wineboot -i </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineboot -i failed"
timeout 60 "$WINESERVER" -w </dev/null >>"$ICS_LOG" 2>&1 || ics_die "the first wineserver did not exit"
"$WINESERVER" -p </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineserver -p failed"
timeout 120 "$WINE64" wineboot </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineboot failed"
mkdir -p "$WINEPREFIX/drive_c/ics-test"
cp "$ICS_WINDOWS_BUILD_DIR/ics-test-service.exe" "$WINEPREFIX/drive_c/ics-test/"

# The stand-in SharedAccess service, giving no wait hints; running, so every repair stops and starts it.
ics_reset
ics_install_service
ics_set_param WaitHintMs 0
ics_scm start "$ICS_SERVICE" || ics_die "could not start the service"

# Runs a program once; its wall time in microseconds goes to the file named first. A run that does not
# give the expected exit status and stdout stops the bench: its figures would be of something else.
timed_run() {  # TIMES-FILE STATUS EXPECTED-STDOUT-FILE PROGRAM ARGUMENTS...
    local times=$1 status=$2 expected=$3 before after rc attempt
    shift 3
    # Under load Wine now and then fails to start a program; such a run is tried again, and not counted.
    for attempt in $(seq "$ICS_START_ATTEMPTS"); do
        rc=0
        before=$EPOCHREALTIME
        "$WINE64" "$@" </dev/null >"$ICS_CASE_DIR/stdout.bin" 2>"$ICS_CASE_DIR/stderr.txt" || rc=$?
        after=$EPOCHREALTIME
        ics_wine_could_not_start "$rc" "$ICS_CASE_DIR/stdout.bin" "$ICS_CASE_DIR/stderr.txt" || break
        echo "(Wine could not start $1, attempt $attempt)" >>"$ICS_LOG"
    done
    [ "$rc" -eq "$status" ] && cmp -s "$expected" "$ICS_CASE_DIR/stdout.bin" ||
        ics_die "$* gave exit status $rc (expected $status) and stdout $(od -An -c "$ICS_CASE_DIR/stdout.bin")"
    echo $((${after/[.,]/} - ${before/[.,]/})) >>"$times"
}

median_of() { sort -n "$1" | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
min_of() { sort -n "$1" | head -1; }
in_ms() { awk -v us="$1" 'BEGIN { printf "%7.1f ms", us / 1000 }'; }

# One row: ROUNDS turns of A then B, after one turn of each that is not counted (Wine's first start of a
# program reads it from disk). Each command: exit status, file of the expected stdout, program, arguments.
row() {  # NAME-A NAME-B COMMAND-A... -- COMMAND-B...
    local name_a=$1 name_b=$2 a=() b=() round side
    shift 2
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    timed_run /dev/null "${a[@]}"
    timed_run /dev/null "${b[@]}"
    : >"$ICS_CASE_DIR/a.times"
    : >"$ICS_CASE_DIR/b.times"
    for round in $(seq "$ROUNDS"); do
        timed_run "$ICS_CASE_DIR/a.times" "${a[@]}"
        timed_run "$ICS_CASE_DIR/b.times" "${b[@]}"
    done
    for side in a b; do
        [ "$side" = a ] && name=$name_a || name=$name_b
        printf '  %-36s median %s   min %s\n' "$name" "$(in_ms "$(median_of "$ICS_CASE_DIR/$side.times")")" \
            "$(in_ms "$(min_of "$ICS_CASE_DIR/$side.times")")"
    done
    printf '  %-36s median %s   min %s\n' "difference" \
        "$(in_ms $(($(median_of "$ICS_CASE_DIR/a.times") - $(median_of "$ICS_CASE_DIR/b.times"))))" \
        "$(in_ms $(($(min_of "$ICS_CASE_DIR/a.times") - $(min_of "$ICS_CASE_DIR/b.times"))))"
}

TOOL="$ICS_WINDOWS_BUILD_DIR/ics-repair.exe"
WRAPPER="$ICS_WINDOWS_BUILD_DIR/ics-repair-run.exe"
SUCCESS="$ICS_CASE_DIR/success.bin"
printf 'Successful\r\n' >"$SUCCESS"
: >"$ICS_CASE_DIR/empty.bin"

echo "ics-repair bench: $ROUNDS runs of each program a row, in turns; wall time of one run under Wine"
echo "machine: $(nproc) cores, $(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//'), $("$WINE64" --version)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "the tool against the floor (a service without wait hints, running before each run)"
row ics-repair.exe ics-bench-floor.exe \
    0 "$SUCCESS" "$TOOL" -- 0 "$SUCCESS" "$ICS_WINDOWS_BUILD_DIR/ics-bench-floor.exe"

echo "the wrapper's own cost"
row "ics-repair-run.exe (runs the tool)" ics-repair.exe \
    0 "$SUCCESS" "$WRAPPER" -- 0 "$SUCCESS" "$TOOL"

# The wrapper has /check once it no longer answers it with its usage line (status 2). Its answer on this
# machine, repaired by the rows above, is the one every timed run must give again.
echo "/check against an empty process"
check_status=0
"$WINE64" "$WRAPPER" /check </dev/null >"$ICS_CASE_DIR/check.bin" 2>"$ICS_CASE_DIR/check-stderr.txt" || check_status=$?
if [ "$check_status" -eq 2 ] && grep -q 'usage:' "$ICS_CASE_DIR/check-stderr.txt"; then
    echo "  skipped: the wrapper has no /check"
else
    echo "  (its answer here: exit status $check_status, stdout$(od -An -c "$ICS_CASE_DIR/check.bin" | tr -s ' \n' ' '))"
    row "ics-repair-run.exe /check" ics-bench-empty.exe \
        "$check_status" "$ICS_CASE_DIR/check.bin" "$WRAPPER" /check -- 0 "$ICS_CASE_DIR/empty.bin" \
        "$ICS_WINDOWS_BUILD_DIR/ics-bench-empty.exe"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
