#!/usr/bin/env bash
# prefix.sh setup|cleanup: the Wine prefixes the Wine cases run in, ICS_WINE_WORKERS of them under
# ICS_WINE_PREFIXES (0, 1, ...), made anew for every test run; CTest gives each case one of them.
# setup leaves a persistent wineserver behind in each, because services die with the server; cleanup
# ends them.
set -u
. "$(dirname "$0")/lib.sh"

ics_find_wine
ics_require_prefixes_env

# Waits until the prefix's server has gone (it may linger after its last program).
stop_server() {  # PREFIX
    WINEPREFIX=$1 "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$1 timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
}

# A copy of a prefix that shares the installed modules with it, hard links to the same files: Wine only
# ever reads them once wineboot -i has put them there, and 600 MB a copy would keep the disk busy for
# longer than wineboot -i takes. Everything else, the registry among it, is a copy of its own.
copy_prefix() {  # FROM TO
    local modules=(-name '*.dll' -o -name '*.exe' -o -name '*.sys' -o -name '*.drv' -o -name '*.nls')
    cp -al "$1" "$2" &&
        (cd "$1" && find . -type f ! \( "${modules[@]}" \) -print0 | xargs -0 cp -p --parents --remove-destination -t "$2")
}

copy_of_first() {  # TO
    : >"$1.log" && copy_prefix "$ICS_WINE_PREFIXES/0" "$1"
}

# Runs COMMAND PREFIX for the prefix of each worker from FIRST-WORKER on, side by side; fails when one fails.
run_for_each_worker() {  # FIRST-WORKER COMMAND
    local worker pids=() failed=0 pid
    for worker in $(seq "$1" $((ICS_WINE_WORKERS - 1))); do
        "$2" "$ICS_WINE_PREFIXES/$worker" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    return "$failed"
}

# Brings a prefix that wineboot -i made (or a copy of one) up: its persistent server, then its services.
start_prefix() {  # PREFIX
    local ICS_LOG=$1.log WINEPREFIX=$1
    export WINEPREFIX
    "$WINESERVER" -p </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineserver -p failed for $1, see $ICS_LOG"
    timeout 120 "$WINE64" wineboot </dev/null >>"$ICS_LOG" 2>&1 || ics_die "wineboot failed in $1, see $ICS_LOG"
    mkdir -p "$1/drive_c/ics-test"
    cp "$ICS_WINDOWS_BUILD_DIR/ics-test-service.exe" "$1/drive_c/ics-test/" ||
        ics_die "could not copy the stand-in service into $1"
}

case "${1:-}" in
setup)
    for exe in ics-test-service.exe ics-scm.exe ics-format-message.exe; do ics_require_exe "$exe"; done
    # Only ever delete what is a Wine prefix, or a log of one.
    mkdir -p "$ICS_WINE_PREFIXES"
    for old in "$ICS_WINE_PREFIXES"/*; do
        [ -e "$old" ] || continue
        case "$old" in *.log) rm -f "$old"; continue ;; esac
        [ -f "$old/system.reg" ] || ics_die "$old exists but is no Wine prefix; not deleting it"
    done
    for old in "$ICS_WINE_PREFIXES"/*; do
        if [ -d "$old" ]; then (stop_server "$old" && rm -rf "$old") & fi
    done
    wait
    [ -z "$(ls -A "$ICS_WINE_PREFIXES")" ] || ics_die "could not delete the prefixes of an earlier run in $ICS_WINE_PREFIXES"

    # One prefix made by wineboot -i, copied for the other workers: a copy is made in a second where
    # wineboot -i takes ten, and nothing in a prefix names its own folder.
    first=$ICS_WINE_PREFIXES/0
    ICS_LOG=$first.log
    : >"$ICS_LOG"
    echo "creating $first (log: $ICS_LOG)"
    WINEPREFIX=$first timeout 120 "$WINE64" wineboot -i </dev/null >>"$ICS_LOG" 2>&1 ||
        ics_die "wineboot -i failed, see $ICS_LOG"
    # The server that wineboot -i started must be gone before the persistent one starts, and before the
    # copies are made: otherwise a second services.exe comes up beside the first and the SCM calls fail
    # without a word, or a copy misses what the server had not yet written.
    WINEPREFIX=$first timeout 60 "$WINESERVER" -w </dev/null >>"$ICS_LOG" 2>&1 || ics_die "the first wineserver did not exit"
    # All copies made before any prefix comes up: the first one's server writes into it from then on.
    run_for_each_worker 1 copy_of_first || ics_die "could not copy $first for every worker"
    run_for_each_worker 0 start_prefix || ics_die "not every prefix came up"
    echo "$ICS_WINE_WORKERS prefix(es) ready, each with its wineserver running"
    ;;
cleanup)
    for prefix in "$ICS_WINE_PREFIXES"/*; do
        if [ -f "$prefix/system.reg" ]; then stop_server "$prefix" & fi
    done
    wait
    echo "wineservers under $ICS_WINE_PREFIXES stopped"
    ;;
*)
    echo "usage: $0 setup|cleanup" >&2
    exit 2
    ;;
esac
