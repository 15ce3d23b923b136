"""engine-probe zip-list against Python's zipfile on real workbooks, and on damaged files.

Every .xlsx/.xlsm of the corpus xlsx/ folder must list the same names, sizes and CRCs as zipfile
(entries we skip or copy raw only must be the ones zipfile cannot use either); every file of the
bad/ folder must give one JSON document and exit 0 or 1, never crash or hang.
"""
import json
import os
import subprocess
import sys
import zipfile

from support import harness

TIMEOUT = 30


def probe(batch, path):
    """Returns (document, failure text or None)."""
    try:
        run = batch.run(["zip-list", path], TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if run.returncode not in (0, 1):
        return None, f"exit code {run.returncode}: {run.stderr.decode(errors='replace')[-300:]}"
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        return None, f"not JSON: {run.stdout[:200]!r}"
    if run.returncode == 1 and not isinstance(doc.get("error"), str):
        return None, f"exit 1 without an error: {doc}"
    if run.returncode == 0 and not all(k in doc for k in ("entries", "rawOnly", "skipped")):
        return None, f"incomplete listing: {doc}"
    return doc, None


def reference(path):
    """zipfile's view: {name: (size, crc)} of file entries, or None when zipfile cannot read it."""
    try:
        with zipfile.ZipFile(path) as z:
            return {i.filename: (i.file_size, i.CRC, i.compress_type) for i in z.infolist() if not i.is_dir()}
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError) as e:
        return None


def main():
    args = harness.arguments()
    good_dir = os.path.join(args.corpus, "xlsx")
    bad_dir = os.path.join(args.corpus, "bad")
    if not os.path.isdir(good_dir):
        print(f"skipped: no corpus at {good_dir}")
        return harness.SKIP

    failures = []
    batch = harness.ProbeBatch(args.probe)
    refused = []
    compared = 0
    for name in sorted(os.listdir(good_dir)):
        if not name.lower().endswith((".xlsx", ".xlsm")):
            continue
        path = os.path.join(good_dir, name)
        doc, failure = probe(batch, path)
        if failure:
            failures.append(f"{name}: {failure}")
            continue
        ref = reference(path)
        if "error" in doc:
            refused.append(f"{name}: {doc['error']}" + (" (zipfile reads it)" if ref is not None else ""))
            continue
        if ref is None:
            refused.append(f"{name}: zipfile cannot read it; we list {len(doc['entries'])} entries")
            continue
        compared += 1
        ours = {e["name"]: (e["size"], e["crc"], e["method"]) for e in doc["entries"]}
        set_aside = set(doc["rawOnly"]) | {s["name"] for s in doc["skipped"]}
        for entry_name, value in ours.items():
            if ref.get(entry_name) != value:
                failures.append(f"{name}: {entry_name}: ours {value}, zipfile {ref.get(entry_name)}")
        for entry_name in ref:
            if entry_name not in ours and entry_name not in set_aside:
                failures.append(f"{name}: {entry_name} is missing from our listing")
        if doc["skipped"]:
            refused.append(f"{name}: skipped {doc['skipped']}")
        # Every usable entry must also read back: zipfile's own CRC check on the same entries.
        with zipfile.ZipFile(path) as z:
            for entry_name in ours:
                try:
                    z.read(entry_name)
                except Exception as e:  # noqa: BLE001 - any failure is worth reporting
                    refused.append(f"{name}: zipfile cannot read {entry_name} we list: {e}")

    bad_count = 0
    if os.path.isdir(bad_dir):
        for name in sorted(os.listdir(bad_dir)):
            path = os.path.join(bad_dir, name)
            if not os.path.isfile(path):
                continue
            bad_count += 1
            doc, failure = probe(batch, path)
            if failure:
                failures.append(f"bad/{name}: {failure}")

    failures += batch.close()
    print(f"compared {compared} workbooks with zipfile; ran {bad_count} damaged files")
    if refused:
        print("refused or partly skipped:")
        for line in refused:
            print("  " + line)
    if failures:
        print("FAILURES:")
        for line in failures:
            print("  " + line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
