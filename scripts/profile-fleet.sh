#!/usr/bin/env bash
# Where ics-repair-fleet.exe's time goes under Wine, on the folder scripts/bench-fleet.sh reads; not a test.
# Prints, for one run each of the program and of ics-bench-fleet-floor.exe: the wall time, the CPU time of
# its process (one perf sample per millisecond of CPU), and where those samples fell, by function of the
# program (bench/perf_by_function.py, from its linker map) and by library. Wall time that is not the
# process's CPU time is spent waiting: on the disk, on wineserver, on another Wine process (a device
# request to the mount manager, for one).
# Usage: profile-fleet.sh [PROGRAM [MAP]] (PROGRAM an .exe of the Windows build, default
# ics-repair-fleet.exe; MAP its linker map, default beside it). Needs perf (Debian's linux-perf, installed
# here) and a kernel that lets this user sample its processes. Uses its own Wine prefix
# (build/profile-fleet-prefix) and stops that prefix's wineserver at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
PROGRAM=${1:-ics-repair-fleet.exe}
MAP=${2:-$ROOT/build/windows/${PROGRAM%.exe}.map}
[[ "$PROGRAM" =~ ^[A-Za-z0-9._-]+\.exe$ ]] && [ $# -le 2 ] || { echo "usage: $0 [PROGRAM [MAP]]" >&2; exit 2; }

if ! dpkg-query -W -f='${Status}' linux-perf 2>/dev/null | grep -q ' installed$'; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
    "${SUDO[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q linux-perf
fi
. "$ROOT/bench/lib.sh"
bench_setup profile-fleet "$PROGRAM" ics-bench-fleet-floor.exe
[ -f "$MAP" ] || ics_die "no linker map $MAP"

FOLDER="$ICS_CASE_DIR/logs"
python3 bench/fleet_logs.py "$FOLDER"
fresh_prefix

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $("$WINE64" --version)"
# One run first that is not counted: it brings the files into the page cache.
"$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-bench-fleet-floor.exe" "$(windows_path "$FOLDER")" >/dev/null 2>>"$ICS_LOG"
profile() {  # NAME EXE MAP ARGUMENTS...
    local name=$1 exe=$2 map=$3 before after status=0
    shift 3
    before=$EPOCHREALTIME
    perf record -q -e task-clock -c 1000000 -o "$ICS_CASE_DIR/$name.data" -- \
        "$WINE64" "$(windows_path "$ICS_WINDOWS_BUILD_DIR/$exe")" "$@" >/dev/null 2>>"$ICS_LOG" || status=$?
    after=$EPOCHREALTIME
    [ "$status" -le 1 ] || ics_die "$exe gave exit status $status"
    echo "$exe: $(in_ms $((${after/[.,]/} - ${before/[.,]/}))) wall time"
    perf script -i "$ICS_CASE_DIR/$name.data" -F ip,dso 2>>"$ICS_LOG" | python3 bench/perf_by_function.py "$map" |
        sed 's/^\([0-9]*\) samples:/  \1 ms of CPU:/'
}
profile program "$PROGRAM" "$MAP" "$(windows_path "$FOLDER")" /computers "$(windows_path "$FOLDER.computers.txt")"
profile floor ics-bench-fleet-floor.exe "$ICS_WINDOWS_BUILD_DIR/ics-bench-fleet-floor.map" "$(windows_path "$FOLDER")"
