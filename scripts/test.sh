#!/usr/bin/env bash
# Builds everything and runs every test: the Windows executable and its Wine cases, the host unit tests,
# the same unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, the executable's checks and
# the lint. Exits non-zero when any test fails.
#
# The Windows build and the host build run side by side, each with its output in a log under build/ that is
# shown when it ends; the Wine prefixes are made as soon as the Windows build is done. Once both are built,
# every test of the host build runs in one parallel CTest run, the Wine cases among them, each case in a Wine
# prefix of its own (tests/wine/CMakeLists.txt), the longest first; beside it the sanitizer build is made and
# runs its unit tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
mkdir -p build

started=$SECONDS
say() { echo "== $* ($((SECONDS - started)) s)"; }

# Starts NAME's COMMAND in the background, its output in build/NAME.log; the pid goes into pids[NAME].
declare -A pids
start() {  # NAME COMMAND...
    local name=$1
    shift
    say "started: $name"
    "$@" >"build/$name.log" 2>&1 &
    pids[$name]=$!
}

# Waits for NAME, shows its output and answers its status.
finish() {  # NAME
    local status=0
    wait "${pids[$1]}" || status=$?
    say "ended: $1 (status $status)"
    cat "build/$1.log"
    return "$status"
}

build() {  # PRESET
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

sanitized_unit_tests() {
    build host-asan && ctest --preset host-asan -j "$jobs"
}

# The Wine cases' prefixes, made by their own CTest fixture, as soon as the Windows build has the programs
# they need: meanwhile the host build goes on.
wine_prefixes() {
    ctest --preset host -R '^wine\.prefix\.setup$'
}

# The two builds the test run needs first, side by side (both configured first, so that the prefixes can be
# made from the host build's tests while it builds); the sanitizer build then runs beside the tests, so that
# it does not hold them back.
status=0
built=0
cmake --preset windows >/dev/null &
configure_windows=$!
cmake --preset host >/dev/null &
configure_host=$!
wait "$configure_windows" || built=1
wait "$configure_host" || built=1
start windows cmake --build --preset windows -j "$jobs"
start host cmake --build --preset host -j "$jobs"
finish windows || built=1
[ "$built" -eq 0 ] && start prefixes wine_prefixes
finish host || built=1
start host-asan sanitized_unit_tests
if [ "$built" -eq 0 ]; then
    # Made already: the run leaves out the fixture's setup and keeps its cleanup.
    finish prefixes || status=1
    say "host tests, executable checks, lint and Wine cases"
    ctest --preset host -j "$jobs" --fixture-exclude-setup wine_prefix -E '^wine\.prefix\.setup$' || status=1
    # The figures some tests print: faults injected, random services tried, the executables' sizes, the zip's.
    grep -hE '^(fault sweep|wait property|ics-repair(-run|-fleet)?.exe size|release zip):' \
        build/host/Testing/Temporary/LastTest.log || true
else
    status=1
    # Prefixes made for a run that cannot run: their wineservers are ended.
    if [ -n "${pids[prefixes]:-}" ]; then
        finish prefixes || true
        ctest --preset host -R '^wine\.prefix\.cleanup$' >/dev/null || true
    fi
fi
finish host-asan || status=1
say "done"
exit "$status"
