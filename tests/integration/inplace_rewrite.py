"""A workbook rewritten in place with no plan keeps every part but the workbook-wide ones as its
stored bytes, opens in LibreOffice with the same values as the original, and passes the schema
validator with no error the original did not have."""

import concurrent.futures
import glob
import json
import os
import shutil
import subprocess
import sys
import zipfile

from support import harness

# The parts the rewriter writes anew whatever the plans: found through the package's own
# relationships, so the names are read from each original.
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
# Every how many rewritten workbooks one is compared in LibreOffice (one run over all would take
# longer than the test may).
LIBREOFFICE_EVERY = 3
# Originals on which LibreOffice's conversion never ends.
HANGS = {"rxlsxw__comment03.xlsx"}


def rebuilt_parts(path):
    """Lower-cased names of the workbook part, its relationships, the shared strings, the styles and
    the content types of a package."""
    import posixpath
    import xml.etree.ElementTree as ET

    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}
        root = ET.fromstring(z.read(names["_rels/.rels"]))
        wb = next(r.get("Target") for r in root.iter(PKG + "Relationship")
                  if r.get("Type", "").endswith("/officeDocument")).lstrip("/")
        rels = posixpath.join(posixpath.dirname(wb), "_rels", posixpath.basename(wb) + ".rels")
        parts = {wb.lower(), rels.lower(), "[content_types].xml"}
        for r in ET.fromstring(z.read(names[rels.lower()])).iter(PKG + "Relationship"):
            kind = r.get("Type", "")
            if kind.endswith("/sharedStrings") or kind.endswith("/styles"):
                target = r.get("Target")
                full = target.lstrip("/") if target.startswith("/") else posixpath.normpath(
                    posixpath.join(posixpath.dirname(wb), target))
                parts.add(full.lower())
        return parts


def volatile(path):
    """Whether a worksheet of the package calls a function whose value changes at every load."""
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.lower().startswith("xl/worksheets/") and name.lower().endswith(".xml"):
                text = z.read(name).upper()
                if any(f in text for f in (b"RAND(", b"RANDBETWEEN(", b"NOW(", b"TODAY(", b"OFFSET(")):
                    return True
    return False


def raw_records(path):
    """Every file entry's stored form: method, CRC, sizes and its compressed bytes."""
    records = {}
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        for info in z.infolist():
            if info.filename.endswith("/"):
                continue  # folder entries are not parts
            f.seek(info.header_offset)
            header = f.read(30)
            start = info.header_offset + 30 + int.from_bytes(header[26:28], "little") + int.from_bytes(header[28:30], "little")
            f.seek(start)
            records[info.filename] = (info.compress_type, info.CRC, info.file_size, f.read(info.compress_size))
    return records


def schema_errors(path):
    result, problem = harness.validate(path)
    if result is None:
        return None, problem
    # An error is known by its part and the element it names: moving an element into schema
    # order may change how the validator words the same fault.
    keys = set()
    if any(e.get("errorType") == "Exception" for e in result.get("errors", [])):
        return None, "the validator could not read the package"
    for e in result.get("errors", []):
        description = e.get("description") or ""
        named = description.split("'")[1] if description.count("'") >= 2 else description
        keys.add((e.get("path"), named))
    return keys, None


def main():
    args = harness.arguments()
    status = harness.require(*harness.checked_by("soffice", "validator"))
    if status is not None:
        return status
    work = harness.work_folder(args, "inplace-rewrite")
    if not args.corpus or not os.path.isdir(os.path.join(args.corpus, "xlsx")):
        print("skipped: the corpus folder is absent")
        shutil.rmtree(work, ignore_errors=True)
        return harness.SKIP

    failures, pairs = [], []
    books = sorted(glob.glob(os.path.join(args.corpus, "xlsx", "*.xls[xm]")))
    for book in books:
        stem = os.path.splitext(os.path.basename(book))[0]
        original = os.path.join(work, "in", stem + os.path.splitext(book)[1])
        copy = os.path.join(work, "in", stem + ".copy" + os.path.splitext(book)[1])
        os.makedirs(os.path.dirname(original), exist_ok=True)
        shutil.copyfile(book, original)
        run = subprocess.run([args.probe, "rewrite-identity", original, copy], capture_output=True)
        if run.returncode != 0:
            opened = subprocess.run([args.probe, "workbook", original], capture_output=True)
            if opened.returncode == 0:
                failures.append("%s: the rewrite failed: %s" % (book, run.stdout.decode(errors="replace")[:500]))
            continue  # an input the engine refuses to open is not this test's concern
        before, after = raw_records(original), raw_records(copy)
        rebuilt = rebuilt_parts(original)
        for name, record in before.items():
            if name.lower() in rebuilt:
                continue
            if name not in after:
                failures.append("%s: part %s is missing from the copy" % (book, name))
            elif after[name] != record:
                failures.append("%s: part %s was not copied as stored" % (book, name))
        for name in after:
            if name not in before and name.lower() not in rebuilt:
                failures.append("%s: the copy has a part %s the original lacks" % (book, name))
        with zipfile.ZipFile(copy) as z:
            bad = z.testzip()
            if bad is not None:
                failures.append("%s: entry %s of the copy fails its CRC" % (book, bad))
        pairs.append((book, original, copy))

    if not pairs:
        failures.append("no workbook rewritten")
    if not harness.outside_readers():
        return harness.finish(failures, work, "%d workbooks rewritten, stored parts compared" % len(pairs))
    # Schema errors: the copy may have none the original did not have. The original is judged only
    # where the copy has errors or no verdict: a copy without errors passes whatever it had.
    def verdicts_of(pair):
        after = schema_errors(pair[2])
        if after[0] is not None and not after[0]:
            return (set(), None), after
        return schema_errors(pair[1]), after

    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        verdicts = list(pool.map(verdicts_of, pairs))
    for (book, _, _), ((before, why_before), (after, why_after)) in zip(pairs, verdicts):
        if before is None:
            continue  # the validator cannot judge the original
        if after is None:
            failures.append("%s: the validator gave no verdict on the copy: %s" % (book, why_after))
        elif after - before:
            failures.append("%s: schema errors the original did not have: %s" % (book, json.dumps(sorted(after - before))[:1500]))

    # The copy opens in LibreOffice with the values of the original.
    outdir = os.path.join(work, "csv")
    sample = [p for p in pairs[::LIBREOFFICE_EVERY] if os.path.basename(p[0]) not in HANGS and not volatile(p[1])]
    harness.libreoffice(work, "csv", outdir, [p for _, o, c in sample for p in (o, c)], 900)
    checked = 0
    for book, original, copy in sample:
        read = lambda p: open(p, "rb").read() if os.path.exists(p) else None
        before = read(os.path.join(outdir, os.path.splitext(os.path.basename(original))[0] + ".csv"))
        after = read(os.path.join(outdir, os.path.splitext(os.path.basename(copy))[0] + ".csv"))
        if before is None:
            continue  # LibreOffice cannot read the original either
        checked += 1
        if after is None:
            failures.append("%s: LibreOffice could not open the copy" % book)
        elif after != before:
            failures.append("%s: values differ\n--- original\n%s\n--- copy\n%s"
                            % (book, before.decode(errors="replace")[:1000], after.decode(errors="replace")[:1000]))
    if checked == 0:
        failures.append("no workbook compared")
    return harness.finish(failures, work, "%d workbooks rewritten, %d compared in LibreOffice" % (len(pairs), checked))


if __name__ == "__main__":
    sys.exit(main())
