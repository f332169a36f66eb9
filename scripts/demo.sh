#!/usr/bin/env bash
# Builds ics-repair.exe and runs it once under Wine against a stand-in SharedAccess service, then shows
# what it changed: its report line, the registry value, and the service's state and start type. Then the
# fleet wrapper's modes on the machine put back as it was: /check, /ifneeded, /check, and /ifneeded again,
# which leaves the service alone (its start count, kept by the stand-in service, stays the same).
# Uses its own Wine prefix (build/demo-prefix) and stops that prefix's wineserver when done.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

export ICS_WINDOWS_BUILD_DIR="$ROOT/build/windows"
export WINEPREFIX="$ROOT/build/demo-prefix"
. "$ROOT/tests/wine/lib.sh"
ics_find_wine

WIN_EXE_DIR="$WINEPREFIX/drive_c/ics-test"
DEMO_LOG="$ROOT/build/demo-prefix.log"
: >"$DEMO_LOG"

stop_server() { "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; }
trap stop_server EXIT

step() { printf '\n== %s\n' "$*"; }
# Wine tools end their lines in CR LF; the terminal wants LF.
show() { "$WINE64" "$@" </dev/null 2>>"$DEMO_LOG" | tr -d '\r'; }

step "fresh Wine prefix $WINEPREFIX"
if [ -f "$WINEPREFIX/system.reg" ]; then
    stop_server
    rm -rf "$WINEPREFIX"
fi
"$WINE64" wineboot -i </dev/null >>"$DEMO_LOG" 2>&1
# The server wineboot -i left must be gone first, or a second services.exe would come up beside it.
"$WINESERVER" -w
# Services die with the server: keep it up until the end.
"$WINESERVER" -p
"$WINE64" wineboot </dev/null >>"$DEMO_LOG" 2>&1

step "stand-in service SharedAccess installed, demand start, not running"
mkdir -p "$WIN_EXE_DIR"
cp "$ICS_WINDOWS_BUILD_DIR/ics-test-service.exe" "$WIN_EXE_DIR/"
show sc create "$ICS_SERVICE" binPath= "$ICS_SERVICE_EXE_WIN" DisplayName= "$ICS_DISPLAY_NAME" start= demand
show sc query "$ICS_SERVICE"

step "ics-repair.exe (its stdout, byte for byte)"
status=0
"$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-repair.exe" </dev/null >"$ROOT/build/demo-stdout.bin" 2>>"$DEMO_LOG" || status=$?
echo "exit status $status"
od -An -c "$ROOT/build/demo-stdout.bin"

step "registry value"
show reg query "$ICS_TOOL_KEY" /v "$ICS_TOOL_VALUE"

step "service state"
show sc query "$ICS_SERVICE"

# Wine's sc.exe has no "qc": the test helper reads the configuration instead.
step "service start type"
show "$ICS_WINDOWS_BUILD_DIR/ics-scm.exe" query "$ICS_SERVICE" | grep -e '^start_type=' -e '^binary_path='

# The wrapper's modes. The machine is put back as it was before the repair first.
wrapper() {
    local status=0
    echo "> ics-repair-run.exe $*"
    "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-repair-run.exe" "$@" </dev/null >"$ROOT/build/demo-stdout.bin" \
        2>>"$DEMO_LOG" || status=$?
    tr -d '\r' <"$ROOT/build/demo-stdout.bin"
    echo "exit status $status"
}
SCM="$ICS_WINDOWS_BUILD_DIR/ics-scm.exe"
start_count() {
    show reg query "$ICS_SERVICE_KEY\\Parameters" /v StartCount | grep StartCount || echo "no StartCount"
}

step "the machine as before the repair: value deleted, service stopped, manual start"
"$WINE64" reg delete "$ICS_TOOL_KEY" /v "$ICS_TOOL_VALUE" /f </dev/null >>"$DEMO_LOG" 2>&1
"$WINE64" "$SCM" stop "$ICS_SERVICE" </dev/null >>"$DEMO_LOG" 2>&1
"$WINE64" "$SCM" config "$ICS_SERVICE" demand </dev/null >>"$DEMO_LOG" 2>&1
start_count

step "ics-repair-run.exe /check: reads only, says what is not repaired"
wrapper /check

step "ics-repair-run.exe /ifneeded: check, the tool's report, check again"
wrapper /ifneeded
start_count

step "ics-repair-run.exe /check after it"
wrapper /check

step "ics-repair-run.exe /ifneeded again: repaired, the tool does not run, the service is not restarted"
wrapper /ifneeded
start_count
