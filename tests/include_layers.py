#!/usr/bin/env python3
"""Fails when an engine file includes a folder of a higher layer than its own, when the engine
includes the application or Qt, when the application model includes Qt beyond QtCore or the
interface, or when the interface includes Qt beyond QtCore, QtGui, QtWidgets, QtNetwork (the
local socket of the single running instance) and QtDBus (the file manager's Show in Folder)."""
import os
import re
import sys

LAYERS = ["base", "platform", "package", "workbook", "text", "sheet", "output", "tools"]
INCLUDE = re.compile(r'\s*#\s*include\s+"([A-Za-z]+)/')
ANY_INCLUDE = re.compile(r'\s*#\s*include\s+[<"]([^>"]+)[>"]')
# Folders of the application, above every engine layer.
APP_FOLDERS = ["model", "interface"]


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
                    any_include = ANY_INCLUDE.match(line)
                    if any_include:
                        target = any_include.group(1)
                        if target.split("/")[0] in APP_FOLDERS + ["Corvalen"] or is_qt(target):
                            found.append(f"{os.path.relpath(path, core)}:{number}: includes {target}")
    return found


def is_qt(target):
    return target.startswith("Qt") or re.match(r"Q[A-Z]", target) is not None


def includes_below(folder):
    """Each include of the .h and .cpp files below the folder: (path, line number, target)."""
    for root, _, files in os.walk(folder):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = ANY_INCLUDE.match(line)
                    if m:
                        yield path, number, m.group(1)


def model_includes(app):
    """The model may include the engine, itself and QtCore (spelled <QtCore/...>), nothing else of Qt."""
    found = []
    for path, number, target in includes_below(os.path.join(app, "model")):
        top = target.split("/")[0]
        if is_qt(target) and not target.startswith("QtCore/"):
            found.append(f"{os.path.relpath(path, app)}:{number}: includes {target} (only QtCore)")
        elif top in APP_FOLDERS and top != "model":
            found.append(f"{os.path.relpath(path, app)}:{number}: includes {target}")
    return found


def interface_includes(app):
    """The interface may include the engine, the model, itself and Qt's Core, Gui, Widgets, Network and DBus."""
    found = []
    allowed_qt = ("QtCore/", "QtGui/", "QtWidgets/", "QtNetwork/", "QtDBus/")
    for path, number, target in includes_below(os.path.join(app, "interface")):
        if is_qt(target) and not target.startswith(allowed_qt):
            found.append(f"{os.path.relpath(path, app)}:{number}: includes {target} (only QtCore, QtGui, QtWidgets, QtNetwork, QtDBus)")
    return found


def main():
    core = sys.argv[1]
    missing = [layer for layer in LAYERS if not os.path.isdir(os.path.join(core, layer))]
    if missing:
        print("missing layer folders:", ", ".join(missing))
        return 1
    found = upward_includes(core)
    if len(sys.argv) > 2:
        found += model_includes(sys.argv[2])
        found += interface_includes(sys.argv[2])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
