#!/usr/bin/env python3
"""Fails when a generated reference page in docs/ differs from the one the
build wrote from the tables: check_pages.py DOCS_DIR BUILD_DOCS_DIR PAGE."""
import difflib
import os
import sys


def main(argv):
    if len(argv) != 4:
        print("usage: check_pages.py DOCS_DIR BUILD_DOCS_DIR PAGE")
        return 2
    committed, fresh = (os.path.join(d, argv[3]) for d in argv[1:3])
    old = open(committed, encoding="utf-8").read().splitlines() if os.path.exists(committed) else []
    new = open(fresh, encoding="utf-8").read().splitlines()
    if old == new:
        return 0
    print(f"docs/{argv[3]} is stale: 'make docs' writes it again from the tables")
    for line in list(difflib.unified_diff(old, new, "docs/" + argv[3], "fresh", lineterm=""))[:40]:
        print(line)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
