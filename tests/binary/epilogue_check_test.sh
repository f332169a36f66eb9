#!/bin/bash
# epilogue_check.py's own test: its decoder gives every verdict of the table the handler's decoder is tested
# with, and its scan finds the one site of a small program built with one, none in its twin without, and
# the one indirect jump of a third twin that does not read as the end of an epilogue where it stands.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="python3 $here/epilogue_check.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

$check self-test "$here/epilogue_cases.txt" || fail "the decoder disagrees with the shared table"

for variant in site clean stray; do
    define=()
    [ "$variant" = site ] && define=(-DSITE)
    [ "$variant" = stray ] && define=(-DSTRAY_PREFIX)
    x86_64-w64-mingw32-gcc "${define[@]}" -nostdlib -e start -o "$work/$variant.exe" \
        "$here/fixtures/epilogue_site.S" -lkernel32 || { fail "cannot build the $variant fixture"; continue; }
    output=$($check scan "$work/$variant.exe" 2>&1)
    status=$?
    echo "$variant: $output"
    grep -q "1 jumps through the import address table" <<<"$output" || fail "$variant: the import jump not counted apart"
    # The getter's ret, tail's jump through rax, start's jump through the import address table.
    grep -q "^3 returns and indirect jumps in them" <<<"$output" || fail "$variant: not the three returns and jumps"
    case $variant in
        site)
            [ "$status" -eq 1 ] || fail "site: status $status, not 1"
            grep -q "1 other sites" <<<"$output" || fail "site: not exactly one site"
            grep -Eq "8b 41 58 +mov +0x58\(%rcx\),%eax" <<<"$output" || fail "site: the load not named"
            grep -q "where they stand: 0$" <<<"$output" || fail "site: a return or jump not read"
            ;;
        clean)
            [ "$status" -eq 0 ] || fail "clean: status $status, not 0"
            grep -q " 0 other sites" <<<"$output" || fail "clean: a site found"
            grep -q "where they stand: 0$" <<<"$output" || fail "clean: a return or jump not read"
            ;;
        stray)
            [ "$status" -eq 1 ] || fail "stray: status $status, not 1"
            grep -q " 0 other sites" <<<"$output" || fail "stray: a site found"
            grep -q "where they stand: 1$" <<<"$output" || fail "stray: not exactly one jump not read"
            grep -Eq "3e ff e0 +notrack jmp \*%rax" <<<"$output" || fail "stray: the jump not named"
            ;;
    esac
done
exit $failed
