#!/usr/bin/env python3
"""Writes a log folder as a fleet's runs of ics-repair-run.exe /log FOLDER\\ fill it in a year.

  fleet_logs.py FOLDER [--computers N] [--records N] [--seed S] [--now YYYY-MM-DDTHH:MM:SSZ]

FOLDER gets one COMPUTER.log per machine (10,000 by default), each holding N records (365 by default), one
a day at boot, the last one within the day before --now (the current time by default), in the wrapper's
form (src/wrapper/report/Record.cpp): "YYYY-MM-DDTHH:MM:SSZ COMPUTER STATUS TEXT" CR LF, UTF-8. The fleet
is a mix: most machines repaired by their first /ifneeded run and "Repaired" since, now and then a run that
failed (1) or gave no answer (2); some not repaired now (a disabled service, a refused start), some giving
no answer now, some that stopped writing weeks ago, some that run the tool without a mode ("Successful"),
a few names that are not ASCII and one device name (CON, written as _CON.log). The same seed and --now
give the same bytes. Beside the folder, FOLDER.computers.txt names every machine and 50 that wrote
nothing, one a line, as Windows PowerShell's > writes the directory's listing of computers;
FOLDER.counts.txt gives how many computers have each verdict ("repaired: N", one a line): the last
record's status, or silent when that is more than 7 days old, and the 50 never seen.
Prints one line: files, records, bytes.
"""
import argparse
import datetime
import os
import random
import shutil
import sys

MISSING = "EnableRebootPersistConnection is missing"
FIRST_CHECK = f"Not repaired: {MISSING}; SharedAccess start type is manual; SharedAccess is stopped"
DISABLED = "Not repaired: SharedAccess start type is disabled; SharedAccess is stopped"
ERROR_1058 = ("Error: EOSError: System Error.  Code: 1058. The service cannot be started, either because it is "
              "disabled or because it has no enabled devices associated with it.")
ERROR_KEY = "Error: Exception: Error opening key"

# The texts after the status, by what the run met: /ifneeded's transcript, or the tool's report alone.
REPAIRED_FIRST = f"{FIRST_CHECK} Successful Repaired"
ALREADY_REPAIRED = "Repaired"
REFUSED_START = f"Not repaired: SharedAccess is stopped {ERROR_1058} Not repaired: SharedAccess is stopped"
NO_ANSWER = [
    "no report: the run's 480 s ran out while waiting for another run",
    "no report: the tool did not end within 300 s",
    "no report: cannot take the machine's run lock (CreateMutexExW, Windows error 5)",
    "no report: the run was interrupted (its console was closed)",
    "no report: cannot start ics-repair.exe from its own folder (CreateProcessW, Windows error 2)",
]
NON_ASCII_NAMES = ["KÖLN", "MÜNCHEN", "ÅRHUS", "ZÜRICH", "ŁÓDŹ", "SÃOPAULO", "MALMÖ", "GRÜNWALD"]
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", *(f"COM{d}" for d in range(10)), *(f"LPT{d}" for d in range(10))}
SILENT_DAYS = 7
NEVER_SEEN = 50


def record(stamp, name, status, text):
    line = f"{stamp} {name} {status}"
    return (line + " " + text if text else line) + "\r\n"


def computer_names(count, rng):
    names = [f"PC-{number:05d}" for number in range(1, count + 1)]
    for index in rng.sample(range(count), min(count, 100)):
        names[index] = f"{rng.choice(NON_ASCII_NAMES)}-{index:04d}"
    names[count // 2] = "CON"
    return names


def file_name(name):
    return ("_" if name.upper() in DEVICE_NAMES else "") + name + ".log"


def machine_records(name, records, now, rng):
    """The machine's records, oldest first, the status of its last one and the time of its last one."""
    kind = rng.choices(["fine", "default", "not-repaired", "no-answer", "silent"], [86, 3, 5, 4, 2])[0]
    # The machine boots each morning; a silent one stopped writing up to two months ago.
    stopped = rng.randint(SILENT_DAYS + 2, 60) if kind == "silent" else 0
    last = int(now.timestamp()) - rng.randint(1, 23) * 3600 - stopped * 86400
    first_day = last // 86400 - (records - 1)
    recent = records - rng.randint(1, 20)
    lines = []
    status = 0
    time = last
    for day in range(records):
        # A boot between 06:00 and 09:00, never after the last run.
        time = min((first_day + day) * 86400 + rng.randint(6 * 3600, 9 * 3600), last)
        roll = rng.random()
        if kind == "not-repaired" and day >= recent:
            status, text = 1, rng.choice([DISABLED, REFUSED_START, ERROR_KEY])
        elif kind == "no-answer" and day >= recent:
            status, text = 2, rng.choice(NO_ANSWER)
        elif roll < 0.01:
            status, text = 2, rng.choice(NO_ANSWER)
        elif roll < 0.015:
            status, text = 1, rng.choice([REFUSED_START, DISABLED])
        elif kind == "default":
            status, text = 0, "Successful"
        else:
            status, text = 0, REPAIRED_FIRST if day == 0 else ALREADY_REPAIRED
        lines.append(record(stamp(time), name, status, text))
    return lines, status, time


def stamp(seconds):
    """The record's time of a count of seconds since 1970, UTC."""
    days, rest = divmod(seconds, 86400)
    date = DATES.get(days)
    if date is None:
        date = DATES[days] = f"{EPOCH + datetime.timedelta(days=days):%Y-%m-%d}T"
    return f"{date}{rest // 3600:02d}:{rest // 60 % 60:02d}:{rest % 60:02d}Z"


EPOCH = datetime.date(1970, 1, 1)
DATES = {}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--computers", type=int, default=10000)
    parser.add_argument("--records", type=int, default=365)
    parser.add_argument("--seed", type=int, default=32)
    parser.add_argument("--now", help="the time the fleet is seen at, YYYY-MM-DDTHH:MM:SSZ")
    args = parser.parse_args(argv)
    if args.computers < 1 or args.records < 1:
        parser.error("--computers and --records must be at least 1")
    if args.now:
        now = datetime.datetime.strptime(args.now, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    else:
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    rng = random.Random(args.seed)

    folder = args.folder.rstrip("/")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    names = computer_names(args.computers, rng)
    verdicts = {0: "repaired", 1: "not repaired", 2: "no answer"}
    counts = dict.fromkeys([*verdicts.values(), "silent", "never seen"], 0)
    counts["never seen"] = NEVER_SEEN
    total_records = total_bytes = 0
    for name in names:
        lines, status, last = machine_records(name, args.records, now, rng)
        data = "".join(lines).encode("utf-8")
        with open(os.path.join(folder, file_name(name)), "wb") as log:
            log.write(data)
        # A machine that wrote nothing for more than 7 days is silent, whatever it said last.
        counts["silent" if int(now.timestamp()) - last > SILENT_DAYS * 86400 else verdicts[status]] += 1
        total_records += len(lines)
        total_bytes += len(data)

    listed = names + [f"PC-{number:05d}" for number in range(args.computers + 1, args.computers + 1 + NEVER_SEEN)]
    # Windows PowerShell 5.1's > writes UTF-16 LE with a byte order mark, CR LF.
    with open(folder + ".computers.txt", "w", encoding="utf-16", newline="\r\n") as listing:
        listing.write("".join(name + "\n" for name in sorted(listed)))
    with open(folder + ".counts.txt", "w", encoding="utf-8") as summary:
        summary.write("".join(f"{verdict}: {count}\n" for verdict, count in counts.items()))
    print(f"fleet_logs: {folder}: {len(names)} files, {total_records} records, {total_bytes} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
