#!/usr/bin/env python3
"""Checks the task definitions that schtasks /create /xml registers, as shipped in the zip and the package.

    tasks_check.py PACKAGING_DIR

Both: UTF-16 with its byte order mark (the encoding their first line names), well-formed, in the Task
Scheduler's namespace, one trigger, on battery too, at most 15 minutes, and one action: the installed wrapper's
/ifneeded with the local log folder. ics-repair-task.xml starts at every boot, 2 minutes late;
ics-repair-daily-task.xml every day, its start in the past so that it is due from the first day, spread over an
hour, a missed run made up when the machine is next on. The calendar trigger's children in the schema's order.
"""
import datetime
import os
import sys
import xml.etree.ElementTree as ElementTree

NS = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
COMMAND = '"C:\\Program Files\\ics-repair\\ics-repair-run.exe"'
ARGUMENTS = "/ifneeded /log C:\\ProgramData\\ics-repair\\"


def require(condition, message):
    if not condition:
        sys.exit(f"FAIL: {message}")


def load(path):
    data = open(path, "rb").read()
    name = os.path.basename(path)
    require(data.startswith(b"\xff\xfe"), f"{name} is not UTF-16 LE with a byte order mark")
    text = data.decode("utf-16")
    require(text.lstrip("\ufeff").startswith('<?xml version="1.0" encoding="UTF-16"?>'), f"{name}: its first line")
    try:
        return ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        sys.exit(f"FAIL: {name} is not well-formed: {error}")


def children(element):
    return [child.tag.removeprefix(NS) for child in element]


def text(element, path):
    found = element.find("/".join(NS + part for part in path.split("/")))
    return None if found is None else found.text


def check_common(name, task):
    require(task.tag == NS + "Task", f"{name}: the root is {task.tag}")
    require(children(task) == ["Triggers", "Settings", "Actions"], f"{name}: {children(task)}")
    settings = {tag: task.find(f"{NS}Settings/{NS}{tag}").text for tag in children(task.find(NS + "Settings"))}
    require(settings.get("DisallowStartIfOnBatteries") == "false" and settings.get("StopIfGoingOnBatteries") == "false",
            f"{name}: the battery settings {settings}")
    require(settings.get("ExecutionTimeLimit") == "PT15M", f"{name}: the time limit {settings}")
    actions = task.find(NS + "Actions")
    require(children(actions) == ["Exec"], f"{name}: the actions {children(actions)}")
    require((text(actions, "Exec/Command"), text(actions, "Exec/Arguments")) == (COMMAND, ARGUMENTS),
            f"{name}: the action {text(actions, 'Exec/Command')} {text(actions, 'Exec/Arguments')}")
    triggers = task.find(NS + "Triggers")
    require(len(triggers) == 1, f"{name}: {len(triggers)} triggers")
    return triggers[0], settings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]

    boot, settings = check_common("ics-repair-task.xml", load(os.path.join(folder, "ics-repair-task.xml")))
    require(boot.tag == NS + "BootTrigger" and children(boot) == ["Delay"] and text(boot, "Delay") == "PT2M",
            f"ics-repair-task.xml: the trigger {boot.tag} {children(boot)}")
    require("StartWhenAvailable" not in settings, "ics-repair-task.xml: a start-up task has no missed start")

    daily, settings = check_common("ics-repair-daily-task.xml", load(os.path.join(folder, "ics-repair-daily-task.xml")))
    require(daily.tag == NS + "CalendarTrigger", f"ics-repair-daily-task.xml: the trigger {daily.tag}")
    require(children(daily) == ["StartBoundary", "RandomDelay", "ScheduleByDay"],
            f"ics-repair-daily-task.xml: the trigger's children {children(daily)}")
    start = datetime.datetime.fromisoformat(text(daily, "StartBoundary"))
    require(start < datetime.datetime.now(), "ics-repair-daily-task.xml: the start is not in the past")
    require(text(daily, "RandomDelay") == "PT1H", "ics-repair-daily-task.xml: the random delay")
    require(text(daily, "ScheduleByDay/DaysInterval") == "1", "ics-repair-daily-task.xml: not every day")
    require(settings.get("StartWhenAvailable") == "true", "ics-repair-daily-task.xml: a missed run is not made up")
    print("ics-repair-task.xml: at every boot, 2 minutes late; ics-repair-daily-task.xml: every day from "
          f"{text(daily, 'StartBoundary')} within an hour; both run {COMMAND} {ARGUMENTS} for 15 minutes at most")


if __name__ == "__main__":
    main()
