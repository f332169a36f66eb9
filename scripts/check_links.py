#!/usr/bin/env python3
"""Checks the relative links of Markdown files: each names a file that is there, and each #anchor a heading.

    check_links.py ROOT [FILE.md ...]   the files (paths below ROOT), or every *.md below ROOT but build/ and
                                        node_modules/ when none is named

Anchors are made as the usual Markdown hosts make them: the heading in lower case, every character but letters,
digits, blanks, '-' and '_' left out, blanks made '-', a second heading of the same anchor given '-1', and so on.
Links inside code (fenced blocks, `spans`) are no links. Exits 1 and names each broken link.
"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(path):
    """The lines of PATH outside fenced code, with inline code blanked, and their numbers."""
    fenced = False
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, re.sub(r"`[^`]*`", "", line)


def anchors(path):
    """The anchors of the headings of PATH, their code spans kept as text, as the hosts keep them."""
    seen = {}
    result = set()
    fenced = False
    with open(path, encoding="utf-8") as file:
        for line in file:
            if FENCE.match(line):
                fenced = not fenced
                continue
            heading = None if fenced else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not heading:
                continue
            anchor = "".join(c for c in heading.group(1).lower() if c.isalnum() or c in " -_").replace(" ", "-")
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            result.add(anchor if count == 0 else f"{anchor}-{count}")
    return result


def broken_links(root, name):
    path = os.path.join(root, name)
    problems = []
    for number, line in prose_lines(path):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # https:, mailto: and the like
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            where = f"{name}:{number}: {target}"
            if not os.path.exists(linked):
                problems.append(f"{where}: no file {os.path.relpath(linked, root)}")
            elif anchor and (not linked.endswith(".md") or anchor not in anchors(linked)):
                problems.append(f"{where}: no heading #{anchor} in {os.path.relpath(linked, root)}")
    return problems


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in ("build", "node_modules") and not d.startswith("."))
        for file in sorted(files):
            if file.endswith(".md"):
                yield os.path.relpath(os.path.join(folder, file), root)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    names = sys.argv[2:] or list(markdown_files(root))
    problems = [problem for name in names for problem in broken_links(root, name)]
    for problem in problems:
        print(problem)
    links = sum(len(LINK.findall(line)) for name in names for _, line in prose_lines(os.path.join(root, name)))
    print(f"{len(names)} files, {links} links, {len(problems)} broken")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
