#!/usr/bin/env bash
# Builds everything and runs every test: the Windows executable and its Wine cases, the host unit tests,
# the same unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, the executable's checks and
# the lint. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"

cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j "$jobs"

status=0
ctest --preset host-asan -j "$jobs" || status=1
ctest --preset host -LE wine -j "$jobs" || status=1
# The figures some tests print: faults injected, random services tried, the executables' sizes, the zip's.
grep -hE '^(fault sweep|wait property|ics-repair(-run)?.exe size|release zip):' build/host/Testing/Temporary/LastTest.log || true
# The Wine cases share one prefix and take turns; on a quiet machine, since Wine's services are slow to
# answer under load.
ctest --preset host -L wine || status=1
exit "$status"
