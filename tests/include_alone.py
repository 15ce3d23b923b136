"""scripts/check-includes finds a file that builds in its group only through a neighbour's include,
names it, and passes once the file includes what it uses.

Usage: include_alone.py CHECK_SCRIPT CMAKE_MODULES_DIR"""

import os
import subprocess
import sys
import tempfile

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(Grouped CXX)
include({modules}/UnityByFolder.cmake)
include({modules}/SharedHeaders.cmake)
add_library(grouped STATIC lib/a.cpp lib/b.cpp)
corvalen_precompile(grouped)
corvalen_unity_by_folder(grouped)
"""
HEADER = "#pragma once\nstruct Thing { int n = 1; };\n"
FIRST = '#include "Thing.h"\nint first() { return Thing{}.n; }\n'
LEANING = "int second() { return Thing{}.n + 1; }\n"
WHOLE = '#include "Thing.h"\n' + LEANING


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def main():
    check, modules = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory(prefix="include-alone-") as root:
        source, grouped, plain = (os.path.join(root, n) for n in ("src", "grouped", "plain"))
        write(os.path.join(source, "CMakeLists.txt"), PROJECT.format(modules=modules))
        write(os.path.join(source, "lib", "Thing.h"), HEADER)
        write(os.path.join(source, "lib", "a.cpp"), FIRST)
        write(os.path.join(source, "lib", "b.cpp"), LEANING)

        for build, unity in ((grouped, "ON"), (plain, "OFF")):
            configured = run("cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCORVALEN_UNITY={unity}",
                             "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
            if configured.returncode != 0:
                print("FAIL: the project does not configure:", configured.stdout, configured.stderr)
                return 1
        built = run("cmake", "--build", grouped)
        if built.returncode != 0:
            failures.append("the grouped build should hide the missing include, and failed:\n" + built.stdout[-2000:])

        leaning = run(sys.executable, check, grouped, "2")
        if leaning.returncode != 1 or "b.cpp does not compile alone" not in leaning.stdout or "a.cpp" in leaning.stdout:
            failures.append(f"b.cpp lacks its include, and the check answered {leaning.returncode}:\n{leaning.stdout}{leaning.stderr}")

        write(os.path.join(source, "lib", "b.cpp"), WHOLE)
        run("cmake", "--build", grouped)
        whole = run(sys.executable, check, grouped, "2")
        if whole.returncode != 0 or "1 files compiled alone, 0 failed" not in whole.stdout:
            failures.append(f"every file includes what it uses, and the check answered {whole.returncode}:\n{whole.stdout}{whole.stderr}")

        # A build without groups has nothing to check: that is an error, not a pass.
        run("cmake", "--build", plain)
        ungrouped = run(sys.executable, check, plain, "2")
        if ungrouped.returncode != 2 or "CORVALEN_UNITY=ON" not in ungrouped.stderr:
            failures.append(f"a build without groups was checked, answer {ungrouped.returncode}:\n{ungrouped.stdout}{ungrouped.stderr}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("a file that leans on its group is named; a file that includes what it uses passes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
