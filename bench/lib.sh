# Shared by the measuring scripts (scripts/bench.sh, bench-fleet.sh, profile-fleet.sh): their set-up, the fresh
# prefix, timed runs under Wine, and the figures. Sourced with ROOT set, from ROOT.

stop_server() { "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; }

# Builds the Windows tree and readies a measurement NAME: its Wine prefix build/NAME-prefix, its folder
# build/NAME (made anew, with its wine.log), the programs it needs; its wineserver stopped at the exit.
bench_setup() {  # NAME EXE...
    local name=$1 exe
    shift
    bash scripts/install-deps.sh
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc)" >/dev/null
    export ICS_WINDOWS_BUILD_DIR="$ROOT/build/windows"
    export WINEPREFIX="$ROOT/build/$name-prefix"
    . "$ROOT/tests/wine/lib.sh"
    ics_find_wine
    for exe in "$@"; do
        ics_require_exe "$exe"
    done
    ICS_CASE_DIR="$ROOT/build/$name"
    rm -rf "$ICS_CASE_DIR"
    mkdir -p "$ICS_CASE_DIR"
    ICS_LOG="$ICS_CASE_DIR/wine.log"
    : >"$ICS_LOG"
    trap stop_server EXIT
}

# Wine's drive Z: is the root of the Unix file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# A fresh prefix, its server left up until stop_server (services die with the server).
fresh_prefix() {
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
}

# Runs a program once, its stdout in $ICS_CASE_DIR/stdout.bin, its stderr in $ICS_CASE_DIR/stderr.txt, and
# sets RUN_STATUS. Under load Wine now and then fails to start a program, with its launcher's complaint
# or without a word; such a run is tried again (a program that fails without a word fails again).
run_once() {  # PROGRAM ARGUMENTS...
    local attempt
    for attempt in $(seq "$ICS_START_ATTEMPTS"); do
        RUN_STATUS=0
        "$WINE64" "$@" </dev/null >"$ICS_CASE_DIR/stdout.bin" 2>"$ICS_CASE_DIR/stderr.txt" || RUN_STATUS=$?
        [ "$RUN_STATUS" -ne 0 ] && [ ! -s "$ICS_CASE_DIR/stdout.bin" ] && [ ! -s "$ICS_CASE_DIR/stderr.txt" ] ||
            ics_wine_could_not_start "$RUN_STATUS" "$ICS_CASE_DIR/stdout.bin" "$ICS_CASE_DIR/stderr.txt" || break
        echo "(Wine could not start $1, attempt $attempt)" >>"$ICS_LOG"
    done
}

# The run's stdout as it is compared; a script whose program prints its own clock replaces this.
compared_stdout() { cat "$ICS_CASE_DIR/stdout.bin"; }

# A run that does not give the expected exit status and stdout stops the bench: its figures would be of
# something else.
run_checked() {  # STATUS EXPECTED-STDOUT-FILE PROGRAM ARGUMENTS...
    local status=$1 expected=$2
    shift 2
    run_once "$@"
    [ "$RUN_STATUS" -eq "$status" ] && compared_stdout | cmp -s "$expected" - ||
        ics_die "$* gave exit status $RUN_STATUS (expected $status) and stdout $(head -c 2000 "$ICS_CASE_DIR/stdout.bin" |
            od -An -c)"
}

# Runs a command once and appends its wall time in microseconds to the file named first. A command is one
# or more programs run one after the other, separated by "+": each STATUS EXPECTED-STDOUT-FILE PROGRAM
# ARGUMENTS....
timed_run() {  # TIMES-FILE COMMAND...
    local times=$1 before after
    shift
    before=$EPOCHREALTIME
    while [ $# -gt 0 ]; do
        local program=()
        while [ $# -gt 0 ] && [ "$1" != + ]; do program+=("$1"); shift; done
        [ $# -eq 0 ] || shift
        run_checked "${program[@]}"
    done
    after=$EPOCHREALTIME
    echo $((${after/[.,]/} - ${before/[.,]/})) >>"$times"
}

median_of() { sort -n "$1" | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
min_of() { sort -n "$1" | head -1; }
max_of() { sort -n "$1" | tail -1; }
in_ms() { awk -v us="$1" 'BEGIN { printf "%7.1f ms", us / 1000 }'; }
