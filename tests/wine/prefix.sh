#!/usr/bin/env bash
# prefix.sh setup|cleanup: the Wine prefix that all Wine cases share, made anew for every test run.
# setup leaves a persistent wineserver behind, because services die with the server; cleanup ends it.
set -u
. "$(dirname "$0")/lib.sh"

ics_find_wine
ics_require_env

stop_server() {
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
}

case "${1:-}" in
setup)
    for exe in ics-test-service.exe ics-scm.exe ics-format-message.exe; do ics_require_exe "$exe"; done
    # Only ever delete something that is a Wine prefix (or nothing at all).
    if [ -e "$WINEPREFIX" ]; then
        [ -f "$WINEPREFIX/system.reg" ] || ics_die "$WINEPREFIX exists but is no Wine prefix; not deleting it"
        stop_server
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$(dirname "$WINEPREFIX")"
    ICS_LOG="$WINEPREFIX.log"
    : >"$ICS_LOG"
    echo "creating $WINEPREFIX (log: $ICS_LOG)"
    timeout 120 "$WINE64" wineboot -i </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineboot -i failed, see $ICS_LOG"
    # The server that wineboot -i started must be gone before the persistent one starts: otherwise a
    # second services.exe comes up beside the first and the SCM calls fail without a word.
    timeout 60 "$WINESERVER" -w </dev/null >>"$ICS_LOG" 2>&1 || ics_die "the first wineserver did not exit"
    "$WINESERVER" -p </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineserver -p failed, see $ICS_LOG"
    timeout 120 "$WINE64" wineboot </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineboot failed, see $ICS_LOG"
    mkdir -p "$WINEPREFIX/drive_c/ics-test"
    cp "$ICS_WINDOWS_BUILD_DIR/ics-test-service.exe" "$WINEPREFIX/drive_c/ics-test/" ||
        ics_die "could not copy the stand-in service into the prefix"
    echo "prefix ready, wineserver running"
    ;;
cleanup)
    if [ -f "$WINEPREFIX/system.reg" ]; then stop_server; fi
    echo "wineserver for $WINEPREFIX stopped"
    ;;
*)
    echo "usage: $0 setup|cleanup" >&2
    exit 2
    ;;
esac
