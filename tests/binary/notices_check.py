#!/usr/bin/env python3
"""Checks THIRD-PARTY-NOTICES.txt against the linker maps: every toolchain archive or object a map names
is listed for its executable, with its Debian package and version, and that package's copyright text.

Usage: notices_check.py NOTICES (EXE_NAME MAP)...   Exit status 1 names each notice that is missing.
"""
import os
import re
import subprocess
import sys


def toolchain_files(map_path):
    with open(map_path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    members = text.split("\n\n", 2)[1]
    archives = re.findall(r"^(/\S+\.a)\(", members, re.M)
    objects = re.findall(r"^LOAD (/\S+\.o)$", text, re.M)
    return sorted({os.path.realpath(path) for path in archives + objects})


def query(*args):
    return subprocess.run(["dpkg-query", *args], check=True, capture_output=True, text=True).stdout


def missing_notices(notices, exes):
    missing = []
    for exe, map_path in exes:
        files = toolchain_files(map_path)
        if not files:
            missing.append(f"{map_path} names no toolchain file")
        for path in files:
            listed = re.search(rf"^  {re.escape(path)}  \((.*)\)$", notices, re.M)
            if not listed or f"{exe}:" not in listed.group(1):
                missing.append(f"{path} (in {exe})")
                continue
            package = query("-S", path).split(":")[0]
            version = query("-W", "-f", "${Version}", package)
            if f"Package {package} {version} " not in notices:
                missing.append(f"package {package} {version} of {path}")
            with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as file:
                if file.read().rstrip("\n") not in notices:
                    missing.append(f"the copyright text of {package}")
    return sorted(set(missing))


def main(argv):
    if len(argv) < 4 or len(argv) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        notices = file.read()
    exes = list(zip(argv[2::2], argv[3::2]))
    missing = missing_notices(notices, exes)
    for item in missing:
        print(f"no notice: {item}", file=sys.stderr)
    if not missing:
        print(f"every toolchain file of {', '.join(exe for exe, _ in exes)} has its notice")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
