#!/usr/bin/env python3
"""Where a Wine process's time went, by function of the program, from its samples and its linker map.

  perf script -F ip,dso | perf_by_function.py MAP [COUNT]

perf knows no symbol of a PE image under Wine (the image is stripped, and perf sees its code as a
mapping of its own), so each sample's address is found in the linker map's code sections (one per
function, -ffunction-sections); samples elsewhere are counted by the library or the kernel they fell in.
Prints the share of every place with a sample, then the COUNT functions of the program with most samples
(15 by default). With one sample per millisecond of CPU time (perf record -e task-clock -c 1000000) the
count of samples is the CPU time in milliseconds.
"""
import bisect
import collections
import re
import subprocess
import sys

# The image's preferred base and a bound of its size: Wine loads a PE there when the range is free.
IMAGE = range(0x140000000, 0x150000000)
SECTION = re.compile(r"^ \.text(?:\$(\S+))?\s*\n?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", re.M)


def code_sections(map_path):
    with open(map_path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    sections = sorted((int(start, 16), int(size, 16), name or ".text", origin)
                      for name, start, size, origin in SECTION.findall(text))
    if not sections:
        sys.exit(f"perf_by_function: {map_path} names no code section")
    return sections


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    sections = code_sections(argv[1])
    starts = [section[0] for section in sections]
    places = collections.Counter()
    functions = collections.Counter()
    for line in sys.stdin:
        fields = line.split()
        if len(fields) < 2:
            continue
        address = int(fields[0], 16)
        if address not in IMAGE:
            places[fields[1].strip("()").rsplit("/", 1)[-1]] += 1
            continue
        places["the program"] += 1
        index = bisect.bisect_right(starts, address) - 1
        start, size, name, origin = sections[index] if index >= 0 else (0, 0, "?", "")
        functions[(name, origin) if start <= address < start + size else ("?", "")] += 1
    total = sum(places.values())
    if total == 0:
        sys.exit("perf_by_function: no samples")
    print(f"{total} samples: " + ", ".join(f"{place} {100 * count / total:.1f}%" for place, count in
                                           places.most_common()))
    top = functions.most_common(int(argv[2]) if len(argv) == 3 else 15)
    names = subprocess.run(["c++filt"], input="\n".join(name for (name, _), _ in top), capture_output=True,
                           text=True, check=True).stdout.split("\n")
    for ((_, origin), count), name in zip(top, names):
        print(f"  {100 * count / total:5.1f}%  {name[:96]}  [{origin.rsplit('/', 1)[-1]}]")


if __name__ == "__main__":
    main(sys.argv)
