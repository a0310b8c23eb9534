#!/usr/bin/env python3
"""Checks that calls point down: no folder of src/ includes a higher one.

The order is the layer map in docs/architecture.md: the lines of the first
code block under "## Layers" that begin with "src/<folder>", highest first.
`check_layers.py ROOT` checks ROOT/src against ROOT/docs/architecture.md and
prints one line per upward include or unlisted folder; the exit status is 1
when there is any.  `check_layers.py --self-test` runs the check on a small
made-up tree with known faults.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def layer_order(doc_text):
    """Folder names of the layer map, lowest first."""
    section = doc_text.split("## Layers", 1)
    if len(section) < 2:
        raise ValueError('no "## Layers" section')
    block = section[1].split("```", 2)
    if len(block) < 3:
        raise ValueError("no code block in the Layers section")
    folders = re.findall(r"^src/([a-z_0-9]+)\s", block[1], re.M)
    return list(reversed(folders))


def violations(root, order):
    rank = {name: i for i, name in enumerate(order)}
    found = []
    src = os.path.join(root, "src")
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue  # src/main.cpp stands above every folder
        if folder not in rank:
            found.append(f"src/{folder}: not in the layer map of docs/architecture.md")
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                file = os.path.join(dirpath, name)
                with open(file, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                rel = os.path.relpath(file, root)
                for target in INCLUDE.findall(text):
                    if target not in rank:
                        found.append(f'{rel}: includes "{target}/", not in the layer map')
                    elif rank[target] > rank[folder]:
                        found.append(f'{rel}: includes "{target}/", a higher layer than {folder}')
    return found


def check(root):
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        order = layer_order(f.read())
    return violations(root, order)


def self_test():
    doc = "# x\n\n## Layers\n\n```\ntools/   t\nsrc/main.cpp  m\nsrc/top  a\nsrc/low  b\n```\n"
    files = {
        "docs/architecture.md": doc,
        "src/main.cpp": '#include "top/t.h"\n',
        "src/top/t.cpp": '#include "low/l.h"\n#include "top/t.h"\n#include <cstdio>\n',
        "src/low/l.cpp": '#include "low/l.h"\n  #  include "top/t.h"\n',
        "src/low/m.h": '#include "other/x.h"\n',
        "src/stray/s.h": "",
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        got = check(root)
    want = [
        'src/low/l.cpp: includes "top/", a higher layer than low',
        'src/low/m.h: includes "other/", not in the layer map',
        "src/stray: not in the layer map of docs/architecture.md",
    ]
    if got != want:
        print("self-test: expected", want, "got", got)
        return 1
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print("usage: check_layers.py ROOT | --self-test")
        return 2
    found = check(argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
