#!/usr/bin/env bash
# Times ics-repair-fleet.exe under Wine on a year of a fleet's records and prints the figures; not a test:
# it fails only when it cannot run. bench/fleet_logs.py writes the folder: 10,000 computers with 365
# records each (about 3.6 million records, 160 MB). Each round runs A, the program on the folder, then B,
# ics-bench-fleet-floor.exe, which only reads the same files to their end as a reader opens them: the
# physical limit here. It prints the median and the minimum wall time of each, the ratio of the medians
# A / B and the median of the rounds' ratios (goal: at most 2), then the peak working set of each, the
# largest of three runs under ics-bench-peak.exe (goal for A: at most 64 MB, 1 MB = 1,048,576 bytes). A
# wall time includes Wine's start of the process, the same for both. Every run must give the exit status
# and standard output of the first (but for the time the program says it looked), which is not counted (it
# brings the files into the page cache), and the program's count of each verdict must be the generator's.
# Usage: bench-fleet.sh [ROUNDS] [PROGRAM] (default 7 rounds; PROGRAM, an .exe of the Windows build,
# default ics-repair-fleet.exe, run as PROGRAM FOLDER /computers FILE). Uses its own Wine prefix
# (build/bench-fleet-prefix) and stops that prefix's wineserver at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
ROUNDS=${1:-7}
PROGRAM=${2:-ics-repair-fleet.exe}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] && [[ "$PROGRAM" =~ ^[A-Za-z0-9._-]+\.exe$ ]] ||
    { echo "usage: $0 [ROUNDS] [PROGRAM]" >&2; exit 2; }

. "$ROOT/bench/lib.sh"
bench_setup bench-fleet "$PROGRAM" ics-bench-fleet-floor.exe ics-bench-peak.exe

FOLDER="$ICS_CASE_DIR/logs"
python3 bench/fleet_logs.py "$FOLDER"
fresh_prefix
PROGRAM_COMMAND=("$(windows_path "$ICS_WINDOWS_BUILD_DIR/$PROGRAM")" "$(windows_path "$FOLDER")")
[ "$PROGRAM" = ics-bench-fleet-floor.exe ] ||
    PROGRAM_COMMAND+=(/computers "$(windows_path "$FOLDER.computers.txt")")
FLOOR_COMMAND=("$(windows_path "$ICS_WINDOWS_BUILD_DIR/ics-bench-fleet-floor.exe")" "$(windows_path "$FOLDER")")

echo "ics-repair fleet bench: $ROUNDS rounds, A then B each round; wall time of one run under Wine"
echo "machine: $(nproc) cores, $(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//'), $("$WINE64" --version)"
echo "folder: $(find "$FOLDER" -maxdepth 1 -name '*.log' | wc -l) files, $(du -sm "$FOLDER" |
    cut -f1) MB; the generator's verdicts: $(paste -sd, "$FOLDER.counts.txt" | sed 's/,/, /g')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The program says the time it looked at the folder: every run another.
compared_stdout() { sed -E 's/^at [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z /at (its clock) /' "$ICS_CASE_DIR/stdout.bin"; }

# The first run of each gives what every later run must give.
reference() {  # NAME COMMAND...
    local name=$1
    shift
    run_once "$@"
    compared_stdout >"$ICS_CASE_DIR/$name.stdout"
    echo "$RUN_STATUS" >"$ICS_CASE_DIR/$name.status"
}
reference a "${PROGRAM_COMMAND[@]}"
[ "$(cat "$ICS_CASE_DIR/a.status")" -le 1 ] ||
    ics_die "$PROGRAM gave exit status $(cat "$ICS_CASE_DIR/a.status"): $(head -c 2000 "$ICS_CASE_DIR/stderr.txt")"
reference b "${FLOOR_COMMAND[@]}"
[ "$(cat "$ICS_CASE_DIR/b.status")" -eq 0 ] && grep -q '^10000 files, ' "$ICS_CASE_DIR/b.stdout" ||
    ics_die "the floor did not read the 10000 files: $(cat "$ICS_CASE_DIR/b.stdout")"
# The program's counts are the generator's: it read the whole folder.
if [ "$PROGRAM" != ics-bench-fleet-floor.exe ]; then
    while IFS=: read -r verdict count; do
        tr -d '\r' <"$ICS_CASE_DIR/a.stdout" | grep -Eq "^ +$verdict +${count# }\$" ||
            ics_die "$PROGRAM does not count$count $verdict: $(head -n 8 "$ICS_CASE_DIR/a.stdout")"
    done <"$FOLDER.counts.txt"
fi
echo "A: $PROGRAM, exit status $(cat "$ICS_CASE_DIR/a.status"), its standard output begins:"
head -n 8 "$ICS_CASE_DIR/a.stdout" | tr -d '\r' | sed 's/^/    /'
echo "B: ics-bench-fleet-floor.exe: $(tr -d '\r' <"$ICS_CASE_DIR/b.stdout")"

: >"$ICS_CASE_DIR/a" && : >"$ICS_CASE_DIR/b" && : >"$ICS_CASE_DIR/ratio"
for round in $(seq "$ROUNDS"); do
    timed_run "$ICS_CASE_DIR/a" "$(cat "$ICS_CASE_DIR/a.status")" "$ICS_CASE_DIR/a.stdout" "${PROGRAM_COMMAND[@]}"
    timed_run "$ICS_CASE_DIR/b" 0 "$ICS_CASE_DIR/b.stdout" "${FLOOR_COMMAND[@]}"
    awk -v a="$(tail -1 "$ICS_CASE_DIR/a")" -v b="$(tail -1 "$ICS_CASE_DIR/b")" 'BEGIN { print a / b }' \
        >>"$ICS_CASE_DIR/ratio"
done

# The peak working set of a command: ics-bench-peak.exe's last line on standard error, in bytes.
peak_of() {  # TIMES-FILE STATUS EXPECTED-STDOUT COMMAND...
    local peaks=$1 status=$2 expected=$3 attempt
    shift 3
    for attempt in 1 2 3; do
        run_checked "$status" "$expected" "$ICS_WINDOWS_BUILD_DIR/ics-bench-peak.exe" "$@"
        sed -n 's/^peak working set: \([0-9]*\) bytes\r\{0,1\}$/\1/p' "$ICS_CASE_DIR/stderr.txt" | tail -1 >>"$peaks"
        [ -s "$peaks" ] || ics_die "ics-bench-peak.exe gave no peak: $(cat "$ICS_CASE_DIR/stderr.txt")"
    done
}
: >"$ICS_CASE_DIR/a.peak" && : >"$ICS_CASE_DIR/b.peak"
peak_of "$ICS_CASE_DIR/a.peak" "$(cat "$ICS_CASE_DIR/a.status")" "$ICS_CASE_DIR/a.stdout" "${PROGRAM_COMMAND[@]}"
peak_of "$ICS_CASE_DIR/b.peak" 0 "$ICS_CASE_DIR/b.stdout" "${FLOOR_COMMAND[@]}"
in_mb() { awk -v bytes="$1" 'BEGIN { printf "%6.1f MB", bytes / 1048576 }'; }

for side in a b; do
    [ "$side" = a ] && name="A: $PROGRAM" || name="B: ics-bench-fleet-floor.exe"
    printf '  %-40s median %s   min %s   peak working set %s\n' "$name" "$(in_ms "$(median_of "$ICS_CASE_DIR/$side")")" \
        "$(in_ms "$(min_of "$ICS_CASE_DIR/$side")")" "$(in_mb "$(max_of "$ICS_CASE_DIR/$side.peak")")"
done
awk -v a="$(median_of "$ICS_CASE_DIR/a")" -v b="$(median_of "$ICS_CASE_DIR/b")" -v r="$(median_of "$ICS_CASE_DIR/ratio")" \
    'BEGIN { printf "  ratio A / B: %.2f of the medians, %.2f the median of the rounds (goal: at most 2)\n", a / b, r }'
echo "  peak working set of A: $(in_mb "$(max_of "$ICS_CASE_DIR/a.peak")") (goal: at most 64 MB)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
