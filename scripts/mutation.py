#!/usr/bin/env python3
"""Mutation score of the host unit tests (ics_tool_tests, ics_wrapper_tests, ics_fleet_tests).

Usage: scripts/mutation.py [--files GLOB ...] [--jobs N] [--sample K] [--out FILE] [--list] [--sanitized]

Each mutant is one small change to one line of a host-compiled source file. A worker copies the project
into its own folder under build-mutation/, applies the mutant, rebuilds the test binary that links the
file, runs it and restores the file. A mutant is killed when the tests fail, crash or time out, survives
when they pass, and is left out of the score when it does not compile. A survivor listed in
scripts/mutation-equivalent/*.txt is equivalent: no test can tell it from the code (each entry says why, in
the comment above it), and it is left out of the score too; an entry that matches no mutant any more is
said, so that the lists do not outlive the code. A measuring script: not a test.
"""

import argparse
import concurrent.futures
import fnmatch
import json
import os
import queue
import random
import re
import resource
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutation"

# Left out, as the host tests never run them:
#   */win/* and *Win32*      the Windows layers, faked on the host by tests/fake;
#   */main.cpp               the executables' entry points, built for Windows only;
#   src/common/WinTypes.h    Windows' own names and values, no logic: the fakes share each value with the
#                            code, so a changed value changes both sides alike;
#   any other .cpp the host build does not compile (the stack guard, start-up and std-throws objects,
#   the terminate handlers, the wrapper's operator new): they link into the Windows executables alone.
EXCLUDED = ["*/win/*", "*Win32*", "*/main.cpp", "src/common/WinTypes.h"]

EQUIVALENT = ROOT / "scripts" / "mutation-equivalent"

# The address space a test binary may take (the unmutated ones take far less).
MEMORY_LIMIT = 4 << 30

TOOL_TESTS = "ics_tool_tests"
WRAPPER_TESTS = "ics_wrapper_tests"
FLEET_TESTS = "ics_fleet_tests"
ALL_TESTS = [TOOL_TESTS, WRAPPER_TESTS, FLEET_TESTS]


@dataclass(frozen=True)
class Mutant:
    path: str  # relative to the project
    line: int  # 1-based
    col: int  # 0-based, in the line
    original: str  # the replaced text
    replacement: str

    def key(self):
        return f"{self.path}:{self.line}:{self.col}:{self.original}->{self.replacement}"


# ---------------------------------------------------------------------------------------------------------
# Which files, and which tests cover them.


def host_compiled_sources():
    """The src/ .cpp files the host build compiles, read from a configured tree's compilation database."""
    db = WORK / "w0" / "build" / "compile_commands.json"
    entries = json.loads(db.read_text())
    src = WORK / "w0" / "src"
    return {str(Path(e["file"]).resolve().relative_to(src)) for e in entries if "/src/" in e["file"]}


def candidate_files(patterns):
    compiled = host_compiled_sources()
    files = []
    for p in sorted((ROOT / "src").rglob("*")):
        rel = str(p.relative_to(ROOT))
        if p.suffix not in (".cpp", ".h") or any(fnmatch.fnmatch(rel, x) for x in EXCLUDED):
            continue
        if p.suffix == ".cpp" and rel not in compiled:
            continue
        if patterns and not any(fnmatch.fnmatch(rel, x) for x in patterns):
            continue
        files.append(rel)
    return files


# Each program's sources are held by its own tests (the fleet's tests link the wrapper too, but only to write
# records as the wrapper does); the record's line and its file's name (the ics_record library), which the
# wrapper writes and the fleet view reads, by both; the rest of src/common by all three.
PROGRAM_TESTS = {"src/tool/": [TOOL_TESTS], "src/wrapper/": [WRAPPER_TESTS], "src/fleet/": [FLEET_TESTS]}
RECORD_SOURCES = ["src/common/RecordLine.*", "src/common/LogFileName.*"]


def targets_for(path):
    for prefix, targets in PROGRAM_TESTS.items():
        if path.startswith(prefix):
            return targets
    if any(fnmatch.fnmatch(path, x) for x in RECORD_SOURCES):
        return [WRAPPER_TESTS, FLEET_TESTS]
    return ALL_TESTS


# ---------------------------------------------------------------------------------------------------------
# Mutants.


def blank_until(chars, line, i, closing):
    """Blanks chars from i to the end of `closing` (or of the line); where it stopped, and whether it closed."""
    j = line.find(closing, i)
    stop = len(line) if j < 0 else j + len(closing)
    for k in range(i, stop):
        chars[k] = " "
    return stop, j >= 0


def code_spans(lines):
    """For each line, the text with comments and string/char literals blanked out (same length)."""
    out = []
    in_block = False
    raw_end = None  # the closing of a raw string literal that runs over lines
    for line in lines:
        chars = list(line)
        i = 0
        n = len(line)
        while i < n:
            if raw_end is not None:
                i, closed = blank_until(chars, line, i, raw_end)
                if closed:
                    raw_end = None
                continue
            if in_block:
                i, closed = blank_until(chars, line, i, "*/")
                if closed:
                    in_block = False
                continue
            c = line[i]
            if line.startswith("//", i):
                for k in range(i, n):
                    chars[k] = " "
                break
            if line.startswith("/*", i):
                in_block = True
                continue
            m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', line[i:])
            if m and (i == 0 or not (line[i - 1].isalnum() or line[i - 1] == "_")):
                raw_end = ")" + m.group(1) + '"'
                for k in range(i, i + m.end()):
                    chars[k] = " "
                i += m.end()
                continue
            if c in "\"'":
                # A digit separator (1'000) is no character literal.
                word = re.search(r"[\w']+$", line[:i])
                if c == "'" and word and word.group()[0].isdigit():
                    i += 1
                    continue
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                stop = min(j + 1, n)
                for k in range(i, stop):
                    chars[k] = " "
                i = stop
                continue
            i += 1
        out.append("".join(chars))
    return out


# Binary operators stand between spaces in this formatted code, template brackets and ->/<< never do.
SWAPS = [
    (" <= ", " < "),
    (" >= ", " > "),
    (" < ", " <= "),
    (" > ", " >= "),
    (" == ", " != "),
    (" != ", " == "),
    (" && ", " || "),
    (" || ", " && "),
    (" + ", " - "),
    (" - ", " + "),
    (" += ", " -= "),
    (" -= ", " += "),
]
RETURN_BOOL = re.compile(r"\breturn (true|false);")
LOOP_JUMP = re.compile(r"\b(break|continue);")
NOT = re.compile(r"(?<![\w)\]!])!(?!=)")
INTEGER = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f']+|[0-9][0-9']*)([uUlLzZ]*)(?![\w.'])")


def bump(literal):
    digits = literal.replace("'", "")
    if digits in ("0", "1"):
        return "1" if digits == "0" else "0"
    if digits[:2] in ("0x", "0X"):
        return hex(int(digits, 16) + 1)
    if len(digits) > 1 and digits.startswith("0"):
        return None  # octal: rare, left alone
    return str(int(digits) + 1)


def line_mutants(path, number, code):
    found = []
    for old, new in SWAPS:
        start = 0
        while (i := code.find(old, start)) >= 0:
            # `a < b` is not `a << b` nor `a <= b`: the spaces on either side already rule those out.
            found.append(Mutant(path, number, i, old, new))
            start = i + 1
    for m in RETURN_BOOL.finditer(code):
        other = "false" if m.group(1) == "true" else "true"
        found.append(Mutant(path, number, m.start(1), m.group(1), other))
    for m in LOOP_JUMP.finditer(code):
        other = "continue" if m.group(1) == "break" else "break"
        found.append(Mutant(path, number, m.start(1), m.group(1), other))
    for m in NOT.finditer(code):
        found.append(Mutant(path, number, m.start(), "!", ""))
    for m in INTEGER.finditer(code):
        new = bump(m.group(1))
        if new is not None:
            found.append(Mutant(path, number, m.start(1), m.group(1), new))
    return found


def file_mutants(path):
    lines = (ROOT / path).read_text().split("\n")
    codes = code_spans(lines)
    found = []
    in_assert = False
    for number, code in enumerate(codes, 1):
        stripped = code.strip()
        # Preprocessor lines (#include among them) and compile-time assertions are left alone: a change
        # there is a build failure or no change at all.
        if "static_assert" in code:
            in_assert = True
        if in_assert:
            if stripped.endswith(";"):
                in_assert = False
            continue
        if stripped.startswith("#"):
            continue
        found.extend(line_mutants(path, number, code))
    return found


def apply(text, mutant):
    lines = text.split("\n")
    line = lines[mutant.line - 1]
    assert line[mutant.col : mutant.col + len(mutant.original)] == mutant.original, mutant
    lines[mutant.line - 1] = line[: mutant.col] + mutant.replacement + line[mutant.col + len(mutant.original) :]
    return "\n".join(lines), lines[mutant.line - 1]


# ---------------------------------------------------------------------------------------------------------
# Workers: one private copy of the project and one configured host build tree each.


def tracked_files():
    out = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True, text=True,
    ).stdout
    return [f for f in out.splitlines() if (ROOT / f).is_file()]


def sync_copy(dest):
    """Copies the project into dest, rewriting only the files that differ (so the build stays current)."""
    for rel in tracked_files():
        src = ROOT / rel
        dst = dest / rel
        data = src.read_bytes()
        if dst.is_file() and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        dst.write_bytes(data)
        shutil.copymode(src, dst)


class Worker:
    # preset: "host", or "host-asan", the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
    # as the test command runs them too.
    def __init__(self, index, build_jobs, timeout, preset="host"):
        self.dir = WORK / f"w{index}"
        self.src = self.dir / "src"
        self.build = self.dir / ("build" if preset == "host" else "build-asan")
        self.preset = preset
        self.build_jobs = build_jobs
        self.timeout = timeout

    def prepare(self):
        sync_copy(self.src)
        if not (self.build / "build.ninja").exists():
            run(
                ["cmake", "--preset", self.preset, "-B", str(self.build), "-G", "Ninja",
                 "-DICS_UNIT_TESTS_ONLY=ON",
                 # Listing the tests after each link would only slow every mutant down.
                 "-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST"],
                cwd=self.src,
            )
        for target in ALL_TESTS:
            if not self.compile(target):
                raise SystemExit(f"{self.dir}: the unmutated build fails")
            if self.test(target) != "survived":
                raise SystemExit(f"{self.dir}: the unmutated {target} fails")

    def compile(self, target):
        r = subprocess.run(
            ["cmake", "--build", str(self.build), "--target", target, "--", f"-j{self.build_jobs}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        return r.returncode == 0

    def test(self, target):
        try:
            r = subprocess.run(
                [str(self.build / "tests" / target), "--gtest_brief=1", "--gtest_fail_fast"],
                cwd=self.build / "tests", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=self.timeout, preexec_fn=self.limit_memory,
            )
        except subprocess.TimeoutExpired:
            return "killed"
        return "survived" if r.returncode == 0 else "killed"

    def limit_memory(self):
        # A mutant that keeps what it should drop (a line of the fleet tests' 10 GB file) runs out of memory
        # and fails, in place of taking the shared machine's. The sanitizers reserve far more address space
        # than they use, so their runs go without.
        if self.preset == "host":
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

    def object_of(self, path):
        name = Path(path).name + ".o"
        hits = list((self.build / "CMakeFiles").rglob(name))
        rel_dir = str(Path(path).parent)
        return next((h for h in hits if str(h.parent).endswith(rel_dir)), None)

    def run_mutant(self, mutant):
        file = self.src / mutant.path
        original = file.read_bytes()
        stat = file.stat()
        obj = self.object_of(mutant.path) if mutant.path.endswith(".cpp") else None
        stash = None
        if obj is not None and obj.exists():
            stash = obj.with_suffix(".o.keep")
            shutil.copy2(obj, stash)
        text, mutated_line = apply(original.decode(), mutant)
        try:
            file.write_text(text)
            verdict = "killed"
            for target in targets_for(mutant.path):
                if not self.compile(target):
                    verdict = "not compiled"
                    break
                if self.test(target) == "killed":
                    break
            else:
                verdict = "survived"
        finally:
            file.write_bytes(original)
            if stash is not None:
                # The unmutated object back, with its own time and the file's: the next build need not
                # compile the file again. The library that holds the mutant goes, to be archived anew.
                os.utime(file, ns=(stat.st_atime_ns, stat.st_mtime_ns))
                shutil.copy2(stash, obj)
                stash.unlink()
                for library in self.build.glob("*.a"):
                    library.unlink()
            # A header keeps its new time, so that whatever includes it is compiled again.
        return verdict, mutated_line


def run(cmd, cwd):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(r.stdout + r.stderr)
        raise SystemExit(f"failed: {' '.join(cmd)}")


# ---------------------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", nargs="*", default=[], help="globs of files under src/ (default: all)")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 3) - 2))
    parser.add_argument("--sample", type=int, help="a fixed sample of K mutants, for a quick look")
    parser.add_argument("--out", help="write the survivors to this file")
    parser.add_argument("--timeout", type=int, default=60, help="seconds a test binary may run")
    parser.add_argument("--list", action="store_true", help="only list the mutants")
    parser.add_argument("--sanitized", action="store_true",
                        help="try the survivors again under the sanitizers (the test command's host-asan run)")
    args = parser.parse_args()

    workers = [Worker(i, 2, args.timeout) for i in range(args.jobs)]
    workers[0].prepare()  # also the compilation database that tells which files the host build compiles
    files = candidate_files(args.files)
    mutants = [m for f in files for m in file_mutants(f)]
    if args.sample is not None and args.sample < len(mutants):
        mutants = sorted(random.Random(20261220).sample(mutants, args.sample), key=lambda m: (m.path, m.line, m.col))
    if args.list:
        for m in mutants:
            print(f"{m.path}:{m.line}: {m.original.strip()} -> {m.replacement.strip() or '(removed)'}")
        print(f"{len(mutants)} mutants in {len(files)} files")
        return
    print(f"{len(mutants)} mutants in {len(files)} files, {args.jobs} workers", flush=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(Worker.prepare, workers[1:]))

    free = queue.Queue()
    for w in workers:
        free.put(w)
    results = {}
    lock = threading.Lock()
    started = time.monotonic()
    progress = {"done": 0, "of": len(mutants)}

    def one(mutant):
        w = free.get()
        try:
            verdict, line = w.run_mutant(mutant)
        finally:
            free.put(w)
        with lock:
            results[mutant] = (verdict, line)
            progress["done"] += 1
            done = progress["done"]
            if done % 50 == 0 or done == progress["of"]:
                print(f"  {done}/{progress['of']} after {time.monotonic() - started:.0f} s", flush=True)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, mutants))

    if args.sanitized:
        # A mutant that reads or writes out of bounds passes the plain tests and fails the sanitized ones.
        survivors = [m for m in mutants if results[m][0] == "survived"]
        print(f"{len(survivors)} survivors again under the sanitizers", flush=True)
        sanitized = [Worker(i, 2, args.timeout * 3, "host-asan") for i in range(args.jobs)]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            list(pool.map(Worker.prepare, sanitized))
        while not free.empty():
            free.get()
        for w in sanitized:
            free.put(w)
        progress.update(done=0, of=len(survivors))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            list(pool.map(one, survivors))

    report(files, mutants, results, args.out)


def equivalent_entries():
    """The listed equivalent mutants, as "path: original -> mutant" (a survivor's line without its number)."""
    entries = set()
    for listing in sorted(EQUIVALENT.glob("*.txt")):
        for line in listing.read_text().split("\n"):
            if line.strip() and not line.startswith("#"):
                entries.add(line.strip())
    return entries


def report(files, mutants, results, out):
    print(f"\n{'file':52} {'killed':>7} {'survived':>9} {'equivalent':>10} {'not built':>10} {'score':>7}")
    listed = equivalent_entries()
    matched = set()
    totals = [0, 0, 0, 0]
    survivors = []
    for f in files:
        counts = [0, 0, 0, 0]
        for m in mutants:
            if m.path != f:
                continue
            verdict, line = results[m]
            original = (ROOT / f).read_text().split("\n")[m.line - 1].strip()
            entry = f"{f}: {original} -> {line.strip()}"
            if verdict == "survived" and entry in listed:
                verdict = "equivalent"
                matched.add(entry)
            counts[["killed", "survived", "equivalent", "not compiled"].index(verdict)] += 1
            if verdict == "survived":
                survivors.append(f"{f}:{m.line}: {original} -> {line.strip()}")
        if sum(counts) == 0:
            continue
        totals = [a + b for a, b in zip(totals, counts)]
        print(f"{f:52} {counts[0]:7} {counts[1]:9} {counts[2]:10} {counts[3]:10} {score(counts):>7}")
    print(f"{'overall':52} {totals[0]:7} {totals[1]:9} {totals[2]:10} {totals[3]:10} {score(totals):>7}")
    print(f"\n{len(survivors)} survivors:")
    for s in survivors:
        print(s)
    # Only entries of the files measured can be judged.
    stale = sorted(e for e in listed - matched if e.split(":", 1)[0] in files)
    if stale:
        print(f"\n{len(stale)} listed as equivalent, but no surviving mutant any more (remove them):")
        for e in stale:
            print(e)
    if out:
        Path(out).write_text("".join(s + "\n" for s in survivors))


def score(counts):
    built = counts[0] + counts[1]
    return f"{100.0 * counts[0] / built:.1f}%" if built else "-"


if __name__ == "__main__":
    main()
