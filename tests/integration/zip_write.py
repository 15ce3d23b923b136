"""engine-probe zip-copy on every corpus workbook, checked with independent readers.

Each .xlsx/.xlsm of the corpus xlsx/ folder is copied entry by entry into a new package, which
must pass `python3 -m zipfile -t` and `unzip -t` and hold the same names and contents as the
input (per Python's zipfile). The output path must never be overwritten.
"""
import json
import os
import shutil
import subprocess
import sys
import zipfile

from support import harness

TIMEOUT = 60


def contents(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}


def check(probe, source, out):
    """Returns a failure text or None."""
    run = probe.run(["zip-copy", source, out], TIMEOUT)
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        return f"not JSON (exit {run.returncode}): {run.stdout[:200]!r} {run.stderr[-300:]!r}"
    if run.returncode != 0:
        return f"zip-copy failed: {doc}"
    if not os.path.exists(out):
        return "no output written"
    for command in ([sys.executable, "-m", "zipfile", "-t", out], ["unzip", "-tqq", out]):
        test = subprocess.run(command, capture_output=True, timeout=TIMEOUT)
        if test.returncode != 0:
            return f"{' '.join(command[:3])} failed: {test.stdout[-300:]!r} {test.stderr[-300:]!r}"
    expected, got = contents(source), contents(out)
    if doc.get("written") != len(got):
        return f"written {doc.get('written')} but the package lists {len(got)}"
    if sorted(expected) != sorted(got):
        return f"names differ: missing {sorted(set(expected) - set(got))[:5]}, extra {sorted(set(got) - set(expected))[:5]}"
    for name, data in expected.items():
        if got[name] != data:
            return f"{name}: contents differ"
    again = probe.run(["zip-copy", source, out], TIMEOUT)
    if again.returncode != 1 or "refused a new file" not in again.stdout.decode(errors="replace"):
        return f"an existing output was not refused: {again.stdout[:200]!r}"
    return None


def main():
    args = harness.arguments()

    status = harness.require("unzip")
    if status is not None:
        return status
    folder = os.path.join(args.corpus, "xlsx")
    if not os.path.isdir(folder):
        print(f"skipped: no corpus at {folder}")
        return harness.SKIP
    sources = sorted(f for f in os.listdir(folder) if f.lower().endswith((".xlsx", ".xlsm")))
    work = harness.work_folder(args, "zip-write")

    failures = []
    probe = harness.ProbeBatch(args.probe)
    for index, name in enumerate(sources):
        out = os.path.join(work, f"{index}.xlsx")
        problem = check(probe, os.path.join(folder, name), out)
        if problem:
            failures.append(f"{name}: {problem}")
        elif os.path.exists(out):
            os.remove(out)
    failures += probe.close()
    shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(failure)
    print(f"{len(sources) - len(failures)} of {len(sources)} workbooks copied and checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
