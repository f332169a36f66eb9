#!/usr/bin/env bash
# fleetview_cases.sh NAME: runs one Wine case of ics-repair-fleet.exe, the fleet view, in a prefix of its own
# (prefix.sh setup made it). fleetview_cases.sh --list: the case names, one a line.
# A log folder filled by the wrapper's own runs, one computer name after another, then the fleet view's
# console counts, CSV and exit status; and its page in a real browser (Debian's chromium, headless).
set -u
. "$(dirname "$0")/lib.sh"

COMPUTER_NAME_KEY='HKLM\System\CurrentControlSet\Control\ComputerName'
NOT_REPAIRED='Not repaired: EnableRebootPersistConnection is missing; SharedAccess is not installed'
NO_TOOL='no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)'

# The name the wrapper's next run writes under: Wine's GetComputerNameExW reads the active name, which a
# real machine takes from the configured one at its start; both are set.
set_computer_name() {  # NAME
    ics_reg_set "$COMPUTER_NAME_KEY\\ComputerName" ComputerName REG_SZ "$1"
    ics_reg_set "$COMPUTER_NAME_KEY\\ActiveComputerName" ComputerName REG_SZ "$1"
}

run_fleet_once() {  # ARGUMENT...
    (cd "$WORK_DIR" && timeout 110 "$WINE64" "$ICS_WINDOWS_BUILD_DIR/ics-repair-fleet.exe" "$@" </dev/null \
        >"$ICS_CASE_DIR/stdout.bin" 2>"$ICS_CASE_DIR/stderr.txt")
    TOOL_RC=$?
}

run_fleet() { ics_until_started run_fleet_once "$@"; }

expect_stdout_line() {  # LINE (without its CR LF)
    if tr -d '\r' <"$ICS_CASE_DIR/stdout.bin" | grep -qxF -- "$1"; then
        echo "ok: standard output says '$1'"
    else
        ics_fail "standard output lacks '$1': $(cat -v "$ICS_CASE_DIR/stdout.bin")"
    fi
}

# The run's CSV, its record times masked as TIME, against $ICS_CASE_DIR/expected.csv.
expect_csv() {  # WHAT IT SHOWS
    LC_ALL=C sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/TIME/g' "$WORK_DIR/fleet.csv" \
        >"$ICS_CASE_DIR/masked.csv"
    if cmp -s "$ICS_CASE_DIR/expected.csv" "$ICS_CASE_DIR/masked.csv"; then
        echo "ok: $1"
    else
        ics_fail "the CSV differs: $(diff <(cat -v "$ICS_CASE_DIR/expected.csv") <(cat -v "$ICS_CASE_DIR/masked.csv"))"
    fi
}

# The wrapper's runs as three machines: PC-ALPHA repaired (the stand-in says "Successful"), PC-BRAVO not
# repaired (/check on a machine without the service), PC-CHARLIE with no answer (no tool beside the
# wrapper); PC-DELTA only on the list. Then the view of that folder.
case_fleetview_three_machines() {
    local share="$WORK_DIR/share" original
    mkdir -p "$share"
    original=$(ics_reg_value "$COMPUTER_NAME_KEY\\ActiveComputerName" ComputerName)
    original=${original#REG_SZ }
    set_computer_name PC-ALPHA
    place_wrapper stand-in
    run_wrapper /log "$(windows_path "$share")\\"
    expect_exit 0
    set_computer_name PC-BRAVO
    place_wrapper none
    run_wrapper /check /log "$(windows_path "$share")\\"
    expect_exit 1
    set_computer_name PC-CHARLIE
    run_wrapper /log "$(windows_path "$share")\\"
    expect_exit 2
    set_computer_name "${original:-VM}"
    printf 'PC-ALPHA\r\npc-bravo\r\nPC-CHARLIE\r\nPC-DELTA\r\n' >"$WORK_DIR/computers.txt"

    run_fleet "$(windows_path "$share")" /computers computers.txt /csv fleet.csv
    expect_exit 1
    expect_stderr 'ics-repair-fleet: not every computer is repaired: 1 not repaired, 1 no answer, 0 silent, 1 never seen\r\n'
    expect_stdout_line "ics-repair-fleet: 4 computers, $(windows_path "$share")"
    expect_stdout_line '  repaired      1'
    expect_stdout_line '  not repaired  1'
    expect_stdout_line '  no answer     1'
    expect_stdout_line '  silent        0'
    expect_stdout_line '  never seen    1'
    expect_stdout_line "  1   $NOT_REPAIRED"
    expect_stdout_line "  1   $NO_TOOL"
    expect_stdout_line '      PC-BRAVO'
    expect_stdout_line '      PC-CHARLIE'
    # The CSV with its times as the records wrote them, each masked here.
    {
        printf '\xEF\xBB\xBFComputer,Verdict,LastRun,Status,Report,LastRepaired,Runs,FirstRun,Note\r\n'
        printf 'PC-ALPHA,repaired,TIME,0,Successful,TIME,1,TIME,\r\n'
        printf 'PC-BRAVO,not repaired,TIME,1,%s,,1,TIME,\r\n' "$NOT_REPAIRED"
        printf 'PC-CHARLIE,no answer,TIME,2,"%s",,1,TIME,\r\n' "$NO_TOOL"
        printf 'PC-DELTA,never seen,,,,,0,,\r\n'
    } >"$ICS_CASE_DIR/expected.csv"
    expect_csv "the CSV holds the four computers"

    # Repaired at last: the same folder with PC-BRAVO's and PC-CHARLIE's files gone answers 0.
    rm "$share/PC-BRAVO.log" "$share/PC-CHARLIE.log"
    run_fleet "$(windows_path "$share")"
    expect_exit 0
    expect_stderr 'ics-repair-fleet: every computer is repaired (1)\r\n'
    local missing
    missing=$(windows_path "$WORK_DIR/no-such-folder")
    run_fleet "$missing"
    expect_exit 2
    expect_empty "$ICS_CASE_DIR/stdout.bin"
    # A printf format: the path's backslashes doubled.
    expect_stderr "ics-repair-fleet: cannot read the folder ${missing//\\/\\\\} (FindFirstFileExW: error 3)\r\n"
}

# What a real share may hold, on Wine's file system: a file with a second name (a hard link), a run's record
# being written (no line end yet), another computer's record, a line of NUL bytes, a name in Cyrillic. Each
# is said in its file's note, and no file stops the others.
case_fleetview_share_hostile() {
    local share="$WORK_DIR/share" day
    mkdir -p "$share"
    day=$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%SZ)
    printf '%s PC-1 0 Successful\r\n' "$day" >"$share/PC-1.log"
    ln "$share/PC-1.log" "$share/PC-2.log" || ics_die "ln failed"
    printf '%s PC-3 0 Successful\r\n%s PC-3 1 Not rep' "$day" "$day" >"$share/PC-3.log"
    printf '%s PC-9 0 Successful\r\n' "$day" >"$share/PC-4.log"
    { printf '%s PC-5 1 x\r\n' "$day"; head -c 100 /dev/zero; printf '\r\n'; } >"$share/PC-5.log"
    printf '%s \xd0\x9f\xd0\x9a-1 0 Successful\r\n' "$day" >"$share/"$'\xd0\x9f\xd0\x9a'"-1.log"
    run_fleet "$(windows_path "$share")" /csv fleet.csv
    expect_exit 1
    {
        printf '\xEF\xBB\xBFComputer,Verdict,LastRun,Status,Report,LastRepaired,Runs,FirstRun,Note\r\n'
        printf 'PC-1,silent,,,,,0,,skipped: a file with more than one name (hard links)\r\n'
        printf 'PC-2,silent,,,,,0,,skipped: a file with more than one name (hard links)\r\n'
        printf 'PC-3,repaired,TIME,0,Successful,TIME,1,TIME,the last line has no line end\r\n'
        printf 'PC-4,silent,,,,,0,,1 record names another computer\r\n'
        printf 'PC-5,not repaired,TIME,1,x,,1,TIME,1 line is no record\r\n'
        printf '\xd0\x9f\xd0\x9a-1,repaired,TIME,0,Successful,TIME,1,TIME,\r\n'
    } >"$ICS_CASE_DIR/expected.csv"
    expect_csv "every file's note in the CSV"
}

# Chromium's own options for a run that reaches nothing and keeps nothing; --no-sandbox only as root,
# where its sandbox cannot start.
chromium_run() {  # PROFILE-DIR OPTION...
    local profile=$1
    shift
    local options=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
        --disable-sync "--user-data-dir=$profile")
    [ "$(id -u)" -ne 0 ] || options+=(--no-sandbox)
    timeout 90 chromium "${options[@]}" "$@"
}

# A folder whose records carry markup: the page shows them as text, with no element of theirs, in a real
# browser's DOM; and a screenshot of it (docs/fleet-page.png is one).
case_fleetview_page_in_browser() {
    command -v chromium >/dev/null || ics_die "chromium is missing (scripts/install-deps.sh installs it)"
    local share="$WORK_DIR/share" day name
    mkdir -p "$share"
    day=$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%SZ)
    for name in PC-0101 PC-0102 PC-0103 PC-0104 PC-0105 PC-0106; do
        printf '%s %s 0 Successful\r\n' "$(date -u -d '3 days ago' +%Y-%m-%dT%H:%M:%SZ)" "$name" >"$share/$name.log"
        printf '%s %s 0 Successful\r\n' "$day" "$name" >>"$share/$name.log"
    done
    printf '%s PC-0201 1 Error: <script>document.title="owned"</script>\r\n' "$day" >"$share/PC-0201.log"
    printf '%s PC-0202 2 no report: <img src=x onerror=alert(1)>\r\n' "$day" >"$share/PC-0202.log"
    printf '%s PC-0203 0 Successful\r\n' "$(date -u -d '20 days ago' +%Y-%m-%dT%H:%M:%SZ)" >"$share/PC-0203.log"
    printf '%s PC-0101 0 Successful\r\n' "$day" >"$share/PC-0204.log"
    run_fleet "$(windows_path "$share")" /html fleet.html
    expect_exit 1
    [ -s "$WORK_DIR/fleet.html" ] || ics_die "no page written"

    mkdir -p "$ICS_CASE_DIR/profile"
    chromium_run "$ICS_CASE_DIR/profile" --dump-dom "file://$WORK_DIR/fleet.html" \
        >"$ICS_CASE_DIR/dom.html" 2>"$ICS_CASE_DIR/chromium.log" || ics_die "chromium --dump-dom failed: $(tail -5 "$ICS_CASE_DIR/chromium.log")"
    local computer
    for computer in PC-0201 PC-0202 PC-0203 PC-0204; do
        if grep -qF "<td>$computer</td>" "$ICS_CASE_DIR/dom.html"; then
            echo "ok: the DOM lists $computer"
        else
            ics_fail "the DOM does not list $computer"
        fi
    done
    for text in '&lt;script&gt;document.title="owned"&lt;/script&gt;' '&lt;img src=x onerror=alert(1)&gt;'; do
        if grep -qF -- "$text" "$ICS_CASE_DIR/dom.html"; then echo "ok: shown as text: $text"; else ics_fail "not shown as text: $text"; fi
    done
    if grep -qiE '<(script|img)[ >]' "$ICS_CASE_DIR/dom.html"; then
        ics_fail "the DOM holds a script or an image element: $(grep -oiE '<(script|img)[^>]*>' "$ICS_CASE_DIR/dom.html")"
    else
        echo "ok: no script and no image element in the DOM"
    fi
    if grep -qF '<title>ics-repair fleet: 10 computers</title>' "$ICS_CASE_DIR/dom.html"; then
        echo "ok: the title is the page's own"
    else
        ics_fail "the title changed: $(grep -o '<title>[^<]*' "$ICS_CASE_DIR/dom.html")"
    fi

    chromium_run "$ICS_CASE_DIR/profile" --hide-scrollbars --window-size=1100,1000 \
        "--screenshot=$ICS_CASE_DIR/fleet-page.png" "file://$WORK_DIR/fleet.html" \
        >>"$ICS_CASE_DIR/chromium.log" 2>&1 || ics_die "chromium --screenshot failed: $(tail -5 "$ICS_CASE_DIR/chromium.log")"
    if [ "$(head -c 8 "$ICS_CASE_DIR/fleet-page.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
        echo "ok: a screenshot, $ICS_CASE_DIR/fleet-page.png ($(wc -c <"$ICS_CASE_DIR/fleet-page.png") bytes)"
    else
        ics_fail "no screenshot"
    fi
}

CASES=(fleetview_three_machines fleetview_share_hostile fleetview_page_in_browser)
CASE_EXES=(ics-repair-run.exe ics-repair-fleet.exe ics-stand-in.exe)
ics_before_case() { ics_wrapper_folders; }

ics_case_main "$@"
