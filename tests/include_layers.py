#!/usr/bin/env python3
"""Fails when an engine file includes a folder of a higher layer than its own."""
import os
import re
import sys

LAYERS = ["base", "platform", "package", "workbook", "text", "sheet", "output", "tools"]
INCLUDE = re.compile(r'\s*#\s*include\s+"([A-Za-z]+)/')


def upward_includes(core):
    found = []
    for root, _, files in os.walk(core):
        rel = os.path.relpath(root, core)
        layer = rel.split(os.sep)[0]
        if layer not in LAYERS:
            continue
        for name in files:
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > LAYERS.index(layer):
                        found.append(f"{os.path.relpath(path, core)}:{number}: includes {m.group(1)}/")
    return found


def main():
    core = sys.argv[1]
    missing = [layer for layer in LAYERS if not os.path.isdir(os.path.join(core, layer))]
    if missing:
        print("missing layer folders:", ", ".join(missing))
        return 1
    found = upward_includes(core)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
