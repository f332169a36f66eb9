#!/usr/bin/env python3
"""Checks that every text a user of the wrapper can read has its place in the wrapper's reference.

    check_texts.py ROOT

Every string constant of src/wrapper/*/Texts.h and the usage line of src/wrapper/Arguments.h must occur in
docs/wrapper.md, its lines joined by blanks (a text may wrap) and a table's `\\|` read as `|`. The numbers in a text
are part of it: a text that gives 300 s is found only where the reference gives 300 s. Exits 1 and names each text
that is missing.
"""
import glob
import os
import re
import sys

CONSTANT = re.compile(r'\b(k\w+)(?:\[\])?\s*=\s*"((?:[^"\\]|\\.)*)"')


def texts(root):
    files = sorted(glob.glob(os.path.join(root, "src", "wrapper", "*", "Texts.h")))
    files.append(os.path.join(root, "src", "wrapper", "Arguments.h"))
    for path in files:
        # A constant's value may stand on the line after its name.
        source = re.sub(r"=\s*\n\s*", "= ", open(path, encoding="utf-8").read())
        for name, value in CONSTANT.findall(source):
            yield os.path.relpath(path, root), name, value.encode().decode("unicode_escape").strip()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    reference = open(os.path.join(root, "docs", "wrapper.md"), encoding="utf-8").read()
    reference = re.sub(r"\s+", " ", reference).replace("\\|", "|")
    found = list(texts(root))
    missing = [(path, name, text) for path, name, text in found if text not in reference]
    for path, name, text in missing:
        print(f"{path}: {name} is not in docs/wrapper.md: {text!r}")
    print(f"{len(found)} texts, {len(missing)} missing from docs/wrapper.md")
    return 1 if missing or not found else 0


if __name__ == "__main__":
    sys.exit(main())
