#!/usr/bin/env bash
# Times the tool and the wrapper under Wine and prints the figures; not a test: it fails only when it
# cannot run. Each pair times two commands, A and B, one after the other, and every round runs every pair
# once (A, B, the next pair's A, B, ...), so that a change in the machine's load meets all of them. For each
# command it prints the median and the minimum wall time of one run, and for each pair the median of the
# paired differences A - B, one difference a round:
#   the tool against ics-bench-floor.exe, the same Windows calls with nothing around them, polling the
#     service each millisecond, on a service that gives no wait hints (the tool then polls too);
#   the wrapper running the tool against the tool followed by an empty process: the wrapper's own cost
#     beyond the start of one more process;
#   the wrapper's /check, and /ifneeded, on the repaired machine against ics-bench-read-floor.exe, which
#     takes the run lock and makes /check's reads with nothing around them; and /ifneeded against the same
#     floor making /ifneeded's calls too (the look for an earlier run's tool, the settle wait's read, the
#     event);
#   an empty process against itself: how far two runs of the same thing differ here.
# A wall time includes Wine's start of the process, the same for both of a pair.
# Usage: bench.sh [ROUNDS] (default 21). Uses its own Wine prefix (build/bench-prefix) and stops that
# prefix's wineserver at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
ROUNDS=${1:-21}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }

. "$ROOT/bench/lib.sh"
bench_setup bench ics-repair.exe ics-repair-run.exe ics-bench-floor.exe ics-bench-read-floor.exe ics-bench-empty.exe \
    ics-test-service.exe
fresh_prefix
mkdir -p "$WINEPREFIX/drive_c/ics-test"
cp "$ICS_WINDOWS_BUILD_DIR/ics-test-service.exe" "$WINEPREFIX/drive_c/ics-test/"

# The stand-in SharedAccess service, giving no wait hints; running, so every repair stops and starts it.
ics_reset
ics_install_service
ics_set_param WaitHintMs 0
ics_scm start "$ICS_SERVICE" || ics_die "could not start the service"

TOOL="$ICS_WINDOWS_BUILD_DIR/ics-repair.exe"
WRAPPER="$ICS_WINDOWS_BUILD_DIR/ics-repair-run.exe"
EMPTY="$ICS_WINDOWS_BUILD_DIR/ics-bench-empty.exe"
SUCCESS="$ICS_CASE_DIR/success.bin"
REPAIRED="$ICS_CASE_DIR/repaired.bin"
NOTHING="$ICS_CASE_DIR/empty.bin"
printf 'Successful\r\n' >"$SUCCESS"
printf 'Repaired\r\n' >"$REPAIRED"
: >"$NOTHING"

# The pairs: a title, then the names of A and B, then A's and B's command as one string each (words split
# on blanks: no path in them holds one).
PAIRS=(
    "the tool against the floor" "ics-repair.exe" "ics-bench-floor.exe"
    "0 $SUCCESS $TOOL" "0 $SUCCESS $ICS_WINDOWS_BUILD_DIR/ics-bench-floor.exe"
    "the wrapper's default mode against the tool and one empty process" "ics-repair-run.exe"
    "ics-repair.exe + empty process" "0 $SUCCESS $WRAPPER" "0 $SUCCESS $TOOL + 0 $NOTHING $EMPTY"
    "/check on the repaired machine against the read floor" "ics-repair-run.exe /check"
    "ics-bench-read-floor.exe" "0 $REPAIRED $WRAPPER /check" "0 $REPAIRED $ICS_WINDOWS_BUILD_DIR/ics-bench-read-floor.exe"
    "/ifneeded on the repaired machine against the read floor" "ics-repair-run.exe /ifneeded"
    "ics-bench-read-floor.exe" "0 $REPAIRED $WRAPPER /ifneeded"
    "0 $REPAIRED $ICS_WINDOWS_BUILD_DIR/ics-bench-read-floor.exe"
    "/ifneeded on the repaired machine against the read floor with its calls" "ics-repair-run.exe /ifneeded"
    "ics-bench-read-floor.exe /ifneeded" "0 $REPAIRED $WRAPPER /ifneeded"
    "0 $REPAIRED $ICS_WINDOWS_BUILD_DIR/ics-bench-read-floor.exe /ifneeded"
    "an empty process against itself" "empty process" "empty process" "0 $NOTHING $EMPTY" "0 $NOTHING $EMPTY"
)
[ "$ROUNDS" -gt 0 ] && [ $((${#PAIRS[@]} % 5)) -eq 0 ] || ics_die "the pairs table is malformed"
PAIR_COUNT=$((${#PAIRS[@]} / 5))

echo "ics-repair bench: $ROUNDS rounds, each pair once a round, A then B; wall time of one run under Wine"
echo "machine: $(nproc) cores, $(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//'), $("$WINE64" --version)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# One round first that is not counted: Wine's first start of a program reads it from disk. The tool's run
# repairs the machine, so every /check after it finds it repaired.
for ((pair = 0; pair < PAIR_COUNT; ++pair)); do
    : >"$ICS_CASE_DIR/$pair.a" && : >"$ICS_CASE_DIR/$pair.b" && : >"$ICS_CASE_DIR/$pair.diff"
    # shellcheck disable=SC2086 # the commands are split on blanks on purpose
    timed_run /dev/null ${PAIRS[pair * 5 + 3]}
    # shellcheck disable=SC2086
    timed_run /dev/null ${PAIRS[pair * 5 + 4]}
done
for round in $(seq "$ROUNDS"); do
    for ((pair = 0; pair < PAIR_COUNT; ++pair)); do
        # shellcheck disable=SC2086
        timed_run "$ICS_CASE_DIR/$pair.a" ${PAIRS[pair * 5 + 3]}
        # shellcheck disable=SC2086
        timed_run "$ICS_CASE_DIR/$pair.b" ${PAIRS[pair * 5 + 4]}
        echo $(($(tail -1 "$ICS_CASE_DIR/$pair.a") - $(tail -1 "$ICS_CASE_DIR/$pair.b"))) >>"$ICS_CASE_DIR/$pair.diff"
    done
done

for ((pair = 0; pair < PAIR_COUNT; ++pair)); do
    echo "${PAIRS[pair * 5]}"
    for side in a b; do
        [ "$side" = a ] && name=${PAIRS[pair * 5 + 1]} || name=${PAIRS[pair * 5 + 2]}
        printf '  %-40s median %s   min %s\n' "$side: $name" "$(in_ms "$(median_of "$ICS_CASE_DIR/$pair.$side")")" \
            "$(in_ms "$(min_of "$ICS_CASE_DIR/$pair.$side")")"
    done
    printf '  %-40s median %s\n' "paired difference a - b" "$(in_ms "$(median_of "$ICS_CASE_DIR/$pair.diff")")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
