"""engine-probe run merge / split-sheets and preview merge against independent readers.

Workbooks written here by openpyxl (styles and number formats, merged cells, a table, defined
names, a chart, an image, comments, a data validation, a conditional format, formulas across
sheets, hidden sheets), their LibreOffice saves, a workbook with links to another workbook and
corpus workbooks are merged into one workbook and split into one workbook per sheet. Every output
must pass the zip checks, resolve its relationships, open in openpyxl with the same values,
number formats, merged ranges and sheet states as its source sheet, open in LibreOffice, whose
recalculation must give the sources' values, and bring no schema-validator error its sources did
not have. Formulas into other workbooks must keep only their values. Colliding sheet names must
get the same names in the preview as in the run. Legacy, encrypted, damaged and non-workbook files
and a file that vanishes after the preview are skipped; a cancel at any point leaves the output
folder as it was, and no existing file is ever replaced.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

from support import harness
import copy_sheets as cs

TIMEOUT = 600

# Corpus workbooks merged and split beside the generated ones (small, several producers).
CORPUS = [
    "rxlsxw__chart_doughnut01.xlsx",
    "rxlsxw__outline06.xlsx",
    "sheetjs__1900.xlsx",
    "poi__47504.xlsx",
    "phpss__colortabs.xlsx",
    "calamine__table_with_absolute_paths.xlsx",
]
# Workbooks whose formulas and defined names read other workbooks through external links.
EXTERNAL = ["calamine__errors.xlsx", "poi__63934.xlsx", "openpyxl__data_book1.xlsx"]
# Files that must be refused with their reason: legacy, encrypted, damaged, not a workbook at all.
BAD = [
    "calamine__date.xls",
    "edr__agile_AES128_SHA512_CBC_pwd_password.xlsx",
    "calamine__issue252.xlsx",
    "poi__clusterfuzz-testcase-minimized-POIFuzzer-5040805309710336.xlsx",
    "openpyxl__null_archive.xlsx",
    "duckdb__12.csv",
]
# Cells whose values differ between recalculations for a reason of the formula, not of the copy.
VOLATILE = {"closedxml__PreserveCharts_inputfile.xlsx"}


def probe(args, *argv):
    run = subprocess.run([args.probe] + list(argv), capture_output=True, timeout=TIMEOUT)
    try:
        return json.loads(run.stdout), run.returncode
    except ValueError:
        return {"error": (run.stdout + run.stderr).decode(errors="replace")[-500:]}, run.returncode


def styled_workbook(path):
    """Number formats, fonts and fills on Sheet1, a hidden and a very hidden sheet, formulas reading them."""
    import datetime
    import openpyxl
    from openpyxl.styles import Font, PatternFill

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    formats = ["0.00%", "yyyy-mm-dd", "#,##0.00", "0.000E+00", "[h]:mm:ss", "@"]
    for r, fmt in enumerate(formats, start=1):
        c = ws.cell(r, 1, [0.125, datetime.date(2024, 2, 29), 1234567.891, 0.000123, 1.75, "0042"][r - 1])
        c.number_format = fmt
        c.font = Font(bold=r % 2 == 0, italic=r % 3 == 0, color="FF0000" if r == 1 else None)
        c.fill = PatternFill("solid", start_color="DDEEFF")
    ws["B1"] = "=A1*2+Hidden!A1+Deep!A1"
    ws["B1"].number_format = "0.0"
    ws["C1"] = "=SUM(A1:A5)"
    ws.merge_cells("D1:E3")
    ws["D1"] = "merged"
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = 10
    hidden.sheet_state = "hidden"
    deep = wb.create_sheet("Deep")
    deep["A1"] = 100
    deep.sheet_state = "veryHidden"
    wb.create_sheet("Second")["A1"] = "=Sheet1!A3/2"
    wb.save(path)


def named_workbook(path, names):
    """One sheet per name, each with a number and a formula on the next sheet; names openpyxl refuses
    are written into the package afterwards."""
    import openpyxl

    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    placeholders = {}
    for i, name in enumerate(names):
        title = "P%d" % i
        placeholders[title] = name
        ws = wb.create_sheet(title)
        ws["A1"] = i + 1
    for i, ws in enumerate(wb.worksheets):
        ws["B1"] = "='%s'!A1*10" % wb.worksheets[(i + 1) % len(names)].title
    wb.save(path)
    # Put the real names in: the sheet list and the formulas that name them.
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    for part in list(parts):
        if part == "xl/workbook.xml" or part.startswith("xl/worksheets/sheet"):
            text = parts[part].decode()
            for title, name in placeholders.items():
                xml_name = name.replace("&", "&amp;").replace("<", "&lt;").replace("'", "&apos;")
                formula_name = name.replace("'", "''").replace("&", "&amp;").replace("<", "&lt;")
                text = text.replace('name="%s"' % title, 'name="%s"' % xml_name)
                text = text.replace("'%s'!" % title, "'%s'!" % formula_name)
            parts[part] = text.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


def cell_view(ws, skip=()):
    """Stored values (formulas as a mark: their results are LibreOffice's business), number formats and
    the sheet's merged ranges and state. Cells in `skip` are left out."""
    values, formats = {}, {}
    for c in ws._cells.values():
        if c.coordinate in skip or (c.value is None and c.number_format == "General"):
            continue
        formula = c.data_type == "f" or (isinstance(c.value, str) and c.value.startswith("="))
        values[c.coordinate] = "<formula>" if formula else c.value
        formats[c.coordinate] = c.number_format
    return {"values": values, "number formats": formats,
            "merged cells": sorted(str(r) for r in ws.merged_cells.ranges), "state": ws.sheet_state}


def error_keys(path):
    """The schema validator's errors with part numbers and positions taken out, so that the same
    error in a renumbered part compares equal; None when the validator gave no verdict."""
    result, problem = harness.validate(path)
    if result is None:
        return None, problem
    keys = set()
    for e in result.get("errors") or []:
        where = re.sub(r"\d+", "N", e.get("path", ""))
        xpath = re.sub(r"\[\d+\]", "", e.get("xPath", ""))
        keys.add((e.get("id"), re.sub(r"\d+", "N", e.get("description", "")), where, xpath))
    return keys, None


class Check:
    def __init__(self):
        self.failures = []

    def fail(self, label, text):
        self.failures.append("%s: %s" % (label, text))


def compare_output(check, label, path, pairs, sources, alone=False, left_out=()):
    """pairs: (output sheet, source path, source sheet). Structure and openpyxl's view against the sources.
    `alone`: the sheet was written without the other sheets, so formulas reading them keep only their
    stored values (the source's own cache, which openpyxl's files lack) and are not compared; so do
    formulas naming one of the `left_out` sheet prefixes."""
    for fault in cs.zip_faults(path):
        check.fail(label, fault)
    try:
        faults = cs.Package(path).structure_faults()
    except Exception as e:
        check.fail(label, "not a workbook package: %r" % e)
        return
    for fault in faults:
        check.fail(label, fault)
    if not harness.outside_readers():
        return
    try:
        wb = cs.load(path)
    except Exception as e:
        check.fail(label, "openpyxl cannot read it: %r" % e)
        return
    if wb.sheetnames != [p[0] for p in pairs]:
        check.fail(label, "sheets %s, wanted %s" % (wb.sheetnames, [p[0] for p in pairs]))
        return
    for out_name, src_path, src_name in pairs:
        if src_path not in sources:
            continue
        source_ws = sources[src_path][src_name]
        skip = other_sheet_readers(source_ws) if alone else set()
        skip |= {c.coordinate for c in source_ws._cells.values()
                 if isinstance(c.value, str) and any(ref in c.value for ref in left_out)}
        want, got = cell_view(sources[src_path][src_name], skip), cell_view(wb[out_name], skip)
        # What travels with a sheet, as openpyxl sees it (tables may be renamed in a merge).
        want_parts, got_parts = cs.sheet_view(source_ws), cs.sheet_view(wb[out_name])
        for key in ("data validations", "conditional formats", "comments", "images", "charts", "hyperlinks"):
            want[key], got[key] = want_parts[key], got_parts[key]
        want["tables"] = [ref for _, ref in want_parts["tables"]]
        got["tables"] = [ref for _, ref in got_parts["tables"]]
        for key in want:
            if want[key] != got[key]:
                check.fail(label, "sheet %s: %s %s, source %s!%s has %s" % (
                    out_name, key, str(got[key])[:300], os.path.basename(src_path), src_name, str(want[key])[:300]))


def check_validator(check, label, inputs, output, cache):
    if not harness.outside_readers():
        return
    for path in inputs:
        if path not in cache:
            cache[path] = error_keys(path)
    keys, problem = error_keys(output)
    if keys is None:
        check.fail(label, problem)
        return
    known = set()
    for path in inputs:
        if cache[path][0] is not None:
            known |= cache[path][0]
    new = sorted(keys - known)
    if new:
        check.fail(label, "schema errors the inputs did not have: %s" % json.dumps(new)[:1500])


def check_values(check, label, csv_dir, out_stem, pairs):
    """LibreOffice's recalculated values of each output sheet against those of its source sheet."""
    for out_name, src_path, src_name in pairs:
        if os.path.basename(src_path) in VOLATILE:
            continue
        src_stem = os.path.splitext(os.path.basename(src_path))[0]
        got = os.path.join(csv_dir, "%s-%s.csv" % (out_stem, out_name))
        want = os.path.join(csv_dir, "%s-%s.csv" % (src_stem, src_name))
        if not os.path.exists(want):
            check.fail(label, "LibreOffice gave no CSV of the source sheet %s!%s" % (src_stem, src_name))
        elif not os.path.exists(got):
            check.fail(label, "LibreOffice gave no CSV of sheet %s (it did not open the output?)" % out_name)
        elif cs.read_csv(got) != cs.read_csv(want):
            g, w = cs.read_csv(got), cs.read_csv(want)
            diffs = [(r + 1, a, b) for r, (a, b) in enumerate(zip(g, w)) if a != b][:3]
            check.fail(label, "sheet %s: LibreOffice's values differ from %s!%s: %d rows against %d, %s"
                       % (out_name, src_stem, src_name, len(g), len(w), str(diffs)[:500]))


def cancel_points(check, label, args, tool, out, options, inputs, keep):
    """A cancel at every point the run asks leaves `out` holding exactly `keep` (unchanged)."""
    before = {n: open(os.path.join(out, n), "rb").read() for n in keep}
    for limit in range(1, 200):
        argv = ["run", tool, "--out", out, "--cancel-after", str(limit)]
        if options is not None:
            argv += ["--options", json.dumps(options)]
        doc, code = probe(args, *(argv + inputs))
        left = sorted(os.listdir(out))
        if code == 0:
            if limit < 3:
                check.fail(label, "the run ended after asking about cancelling %d times" % limit)
            for o in doc.get("outputs", []):
                os.remove(o["path"] if isinstance(o, dict) and "path" in o else o)
            return limit
        if doc.get("error") != "Cancelled.":
            check.fail(label, "cancel after %d: %s" % (limit, doc.get("error")))
        if left != sorted(keep):
            check.fail(label, "cancel after %d left %s" % (limit, left))
            return limit
        for n in keep:
            if open(os.path.join(out, n), "rb").read() != before[n]:
                check.fail(label, "cancel after %d changed %s" % (limit, n))
    check.fail(label, "the run never finished")
    return None


def output_paths(doc):
    return [o["path"] if isinstance(o, dict) else o for o in doc.get("outputs", [])]


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", "PIL", "unzip", *harness.checked_by("soffice", "validator"))
    if status is not None:
        return status
    work = harness.work_folder(args, "merge-workbooks")
    inputs_dir, other_dir, csv_dir = (os.path.join(work, d) for d in ("in", "other", "csv"))
    for d in (inputs_dir, other_dir):
        os.makedirs(d)
    check, remarks = Check(), []

    # Inputs written here, and LibreOffice's saves of two of them.
    png = os.path.join(work, "dot.png")
    cs.write_png(png)
    made = {s: os.path.join(inputs_dir, s + ".xlsx") for s in ("report", "calc", "styled")}
    cs.report_workbook(made["report"], png, ["North", "South", "East"], 100, 10.5, "0.2")
    cs.calc_workbook(made["calc"])
    styled_workbook(made["styled"])
    if harness.outside_readers() and not cs.resave_with_libreoffice(work, inputs_dir, made, ("report", "styled")):
        return 1
    # Without the outside readers there are no LibreOffice saves among the inputs.
    lo_saves = [made[k] for k in ("lo_report", "lo_styled") if k in made]
    corpus_dir = os.path.join(args.corpus or "", "xlsx")
    corpus, bad, external = [], [], []
    if args.corpus and os.path.isdir(corpus_dir):
        corpus = [os.path.join(corpus_dir, n) for n in CORPUS if os.path.exists(os.path.join(corpus_dir, n))]
        bad = [os.path.join(args.corpus, "bad", n) for n in BAD if os.path.exists(os.path.join(args.corpus, "bad", n))]
        external = [os.path.join(corpus_dir, n) for n in EXTERNAL if os.path.exists(os.path.join(corpus_dir, n))]
    else:
        remarks.append("skipped: corpus workbooks: no corpus folder")

    good = [made["report"], made["calc"], made["styled"]] + lo_saves + corpus
    sources = {}
    for path in good + external:
        try:
            sources[path] = cs.load(path)
        except Exception as e:
            remarks.append("note: openpyxl does not read %s (%s)" % (os.path.basename(path), e))
    validator_cache = {}
    to_convert = list(sources)
    value_checks = []  # (label, output stem, pairs)

    # --- Merge: every good input with hidden sheets, bad files among them.
    merge_out = os.path.join(work, "merge")
    options = {"includeHiddenSheets": True, "outputName": "All inputs"}
    inputs = good[:2] + bad + good[2:]
    preview, code = probe(args, "preview", "merge", "--options", json.dumps(options), *inputs)
    doc, code = probe(args, "run", "merge", "--out", merge_out, "--options", json.dumps(options), *inputs)
    if code != 0 or not output_paths(doc):
        check.fail("merge", "the run failed: %s" % json.dumps(doc)[:800])
    else:
        merged = output_paths(doc)[0]
        planned = preview.get("sheets", [])
        by_name = {os.path.basename(p): p for p in inputs}
        pairs = [(s["outputName"], by_name[s["file"]], s["sheet"]) for s in planned]
        compare_output(check, "merge", merged, pairs, sources)
        value_checks.append(("merge", os.path.splitext(os.path.basename(merged))[0], pairs))
        to_convert.append(merged)
        skipped = {s["file"]: s["reason"] for s in doc.get("skipped", [])}
        want_skipped = {s["file"]: s["reason"] for s in preview.get("skipped", [])}
        if sorted(skipped) != sorted(os.path.basename(b) for b in bad) or skipped != want_skipped:
            check.fail("merge", "skipped %s, preview %s, bad inputs %s" % (skipped, want_skipped, BAD))
        for name, reason in skipped.items():
            if not reason or "\n" in reason:
                check.fail("merge", "%s skipped without a sentence: %r" % (name, reason))
        states = {s["outputName"]: s for s in planned}
        if "Hidden" not in states or "Deep" not in states:
            check.fail("merge", "hidden sheets were not planned with includeHiddenSheets: %s" % sorted(states))
        # The validator, on a merge of inputs whose own errors are known.
        check_validator(check, "merge: validator", [p for p in good], merged, validator_cache)
        counters = doc.get("counters", {})
        if counters.get("files") != len(good) or counters.get("sheets") != len(planned):
            check.fail("merge", "counters %s, wanted %d files and %d sheets" % (counters, len(good), len(planned)))

    # --- Formulas and defined names into other workbooks give their stored values, with the note.
    if external:
        ext_out = os.path.join(work, "external")
        preview, _ = probe(args, "preview", "merge", *external)
        doc, code = probe(args, "run", "merge", "--out", ext_out, *external)
        if code != 0:
            check.fail("external links", "the run failed: %s" % json.dumps(doc)[:500])
        else:
            path = output_paths(doc)[0]
            with zipfile.ZipFile(path) as z:
                names = z.namelist()
                linked = [n for n in names if "externalLink" in n]
                formulas = [m for n in names if n.startswith("xl/worksheets/sheet")
                            for m in re.findall(r"<f[^>]*>([^<]*)</f>", z.read(n).decode())]
                formulas += re.findall(r"<definedName[^>]*>([^<]*)</definedName>", z.read("xl/workbook.xml").decode())
            if linked:
                check.fail("external links", "the output carries %s" % linked)
            if any(re.search(r"\[\d+\]|\[[^\]]*\.xls", f) for f in formulas):
                check.fail("external links", "formulas still point into other workbooks: %s" % formulas)
            for src in external:
                if not any(n.get("file") == os.path.basename(src) and re.match(
                        r"\d+ links? to other workbooks (was|were) replaced by the last saved values", n.get("message", ""))
                           for n in doc.get("notes", [])):
                    check.fail("external links", "no note on the links of %s: %s" % (os.path.basename(src),
                                                                                     doc.get("notes")))
            # The values are the ones the sources last saved (a recalculation of a source cannot
            # reach the other workbook either, so LibreOffice is no judge here).
            import openpyxl
            readers = harness.outside_readers()
            out_values = openpyxl.load_workbook(path, data_only=True) if readers else None
            src_values = {src: openpyxl.load_workbook(src, data_only=True) for src in external} if readers else {}
            by_name = {os.path.basename(src): src for src in external}
            for planned in preview.get("sheets", []) if readers else []:
                ws = src_values[by_name[planned["file"]]][planned["sheet"]]
                want = {c.coordinate: c.value for c in ws._cells.values() if c.value is not None}
                got = {c.coordinate: c.value for c in out_values[planned["outputName"]]._cells.values()
                       if c.value is not None}
                if want != got:
                    check.fail("external links", "sheet %s holds %s, %s!%s saved %s" % (
                        planned["outputName"], str(got)[:300], planned["file"], planned["sheet"], str(want)[:300]))
            to_convert.append(path)

    # --- Colliding names: the preview names what the run writes.
    long_name = "A sheet name of 31 characters!"[:31]
    collide, collide_names, computed = [], [], []
    for i, names in enumerate([["Sheet1", long_name, "Data"], ["SHEET1", long_name, "Data"], ["sheet1", "History", "Data"],
                               ["a*b", "a?b"]]):
        path = os.path.join(inputs_dir, "names%d.xlsx" % i)
        named_workbook(path, names)
        collide.append(path)
        collide_names.append(names)
    for naming in ("sheet", "fileAndSheet", "file"):
        label = "names (%s)" % naming
        opts = {"naming": naming, "outputName": "names " + naming, "exclude": [["names1.xlsx", "Data"]]}
        preview, _ = probe(args, "preview", "merge", "--options", json.dumps(opts), *collide)
        doc, code = probe(args, "run", "merge", "--out", os.path.join(work, "names"), "--options", json.dumps(opts),
                          *collide)
        if code != 0:
            check.fail(label, "the run failed: %s" % json.dumps(doc)[:500])
            continue
        path = output_paths(doc)[0]
        planned = [s["outputName"] for s in preview.get("sheets", [])]
        if not harness.outside_readers():
            continue
        written = cs.load(path).sheetnames
        if planned != written:
            check.fail(label, "the preview planned %s, the run wrote %s" % (planned, written))
        if len({n.lower() for n in written}) != len(written) or any(len(n.encode("utf-16-le")) > 62 for n in written):
            check.fail(label, "names not unique or too long: %s" % written)
        by_name = {os.path.basename(p): p for p in collide}
        pairs = [(s["outputName"], by_name[s["file"]], s["sheet"]) for s in preview.get("sheets", [])]
        if naming == "sheet":
            want = ["Sheet1", long_name, "Data", "SHEET1 (2)", long_name[:27] + " (2)", "sheet1 (3)", "History_",
                    "Data (2)", "a_b", "a_b (2)"]
            if written != want:
                check.fail(label, "sheets %s, wanted %s" % (written, want))
            # Each sheet holds its position in A1 and ten times the next sheet's A1 in B1, whose
            # formula reads that sheet by its new name; one reading an excluded sheet keeps its
            # (never computed, so empty) stored value. LibreOffice's recalculation must agree.
            expected = {}
            for src, names in zip(collide, collide_names):
                taken = [n for n in names if [os.path.basename(src), n] not in opts["exclude"]]
                for i, n in enumerate(names):
                    if n in taken:
                        nxt = names[(i + 1) % len(names)]
                        expected[(os.path.basename(src), n)] = [str(i + 1)] + (
                            [str(((i + 1) % len(names) + 1) * 10)] if nxt in taken else [])
            computed.append((label, os.path.splitext(os.path.basename(path))[0],
                             [(s["outputName"], expected[(s["file"], s["sheet"])]) for s in preview.get("sheets", [])]))
            to_convert.append(path)
            wb = cs.load(path)
            if wb["sheet1 (3)"]["B1"].value.replace("'", "") != "=History_!A1*10":
                check.fail(label, "sheet1 (3)!B1 is %r" % wb["sheet1 (3)"]["B1"].value)
        for src in collide:
            if src not in sources:
                try:
                    sources[src] = cs.load(src)
                except ValueError:
                    pass  # openpyxl refuses the names the format forbids; LibreOffice still reads it
        compare_output(check, label, path, pairs, sources, left_out={"'Data'!"})

    # --- A file that vanishes between preview and run is skipped; an existing file is never replaced.
    vanish = os.path.join(other_dir, "vanishing.xlsx")
    shutil.copy(made["calc"], vanish)
    keep_out = os.path.join(work, "keep")
    os.makedirs(keep_out)
    with open(os.path.join(keep_out, "Merged.xlsx"), "wb") as f:
        f.write(b"mine")
    preview, _ = probe(args, "preview", "merge", vanish, made["report"])
    os.remove(vanish)
    doc, code = probe(args, "run", "merge", "--out", keep_out, vanish, made["report"])
    if code != 0:
        check.fail("vanished input", "the run failed: %s" % json.dumps(doc)[:500])
    else:
        if [s.get("file") for s in doc.get("skipped", [])] != ["vanishing.xlsx"]:
            check.fail("vanished input", "skipped %s" % doc.get("skipped"))
        if [os.path.basename(p) for p in output_paths(doc)] != ["Merged (2).xlsx"]:
            check.fail("existing file", "outputs %s" % output_paths(doc))
        if open(os.path.join(keep_out, "Merged.xlsx"), "rb").read() != b"mine":
            check.fail("existing file", "Merged.xlsx was changed")
        os.remove(output_paths(doc)[0])
    if len(preview.get("sheets", [])) != 4:
        check.fail("vanished input", "the preview planned %s" % preview.get("sheets"))

    # --- Nothing to merge: every input bad.
    if bad:
        doc, code = probe(args, "run", "merge", "--out", keep_out, *bad)
        if code == 0 or not doc.get("error", "").startswith("None of the files could be read: "):
            check.fail("all bad", "answer %s" % json.dumps(doc)[:500])

    # --- Cancel at every point: nothing is left beside the file that was there.
    cancel_points(check, "merge cancel", args, "merge", keep_out, {"includeHiddenSheets": True},
                  [made["report"], made["styled"], made["calc"]], ["Merged.xlsx"])

    # --- Split per sheet.
    split_out = os.path.join(work, "split")
    split_inputs = [made["report"], made["styled"]] + lo_saves[1:] + corpus[:3] + bad[:2]
    doc, code = probe(args, "run", "split-sheets", "--out", split_out, *split_inputs)
    if code != 0:
        check.fail("split", "the run failed: %s" % json.dumps(doc)[:800])
    else:
        outputs = output_paths(doc)
        expected = []
        for src in split_inputs:
            if src in bad or src not in sources:
                continue
            for ws in sources[src].worksheets:
                if ws.sheet_state == "visible":
                    expected.append((src, ws.title))
        if len(outputs) != len(expected):
            check.fail("split", "%d outputs for %d visible sheets: %s" % (len(outputs), len(expected),
                                                                          [os.path.basename(o) for o in outputs]))
        for out, (src, sheet) in zip(outputs, expected):
            stem = os.path.splitext(os.path.basename(src))[0]
            label = "split %s" % os.path.basename(out)
            name = os.path.basename(out)
            if not name.startswith(stem + " - "):
                check.fail(label, "named %s for %s!%s" % (name, stem, sheet))
            if not harness.outside_readers():
                for fault in cs.zip_faults(out):
                    check.fail(label, fault)
                continue
            inner = cs.load(out).sheetnames if os.path.exists(out) else []
            if len(inner) != 1:
                check.fail(label, "holds sheets %s" % inner)
                continue
            compare_output(check, label, out, [(inner[0], src, sheet)], sources, alone=True)
            if not other_sheet_readers(sources[src][sheet]):
                value_checks.append((label, os.path.splitext(name)[0], [(inner[0], src, sheet)]))
            to_convert.append(out)
            check_validator(check, label + ": validator", [src], out, validator_cache)
        hidden_note = [n for n in doc.get("notes", []) if n.get("file") == "styled.xlsx"
                       and n.get("message") == "2 hidden sheets were not written as files: Hidden, Deep."]
        if not hidden_note:
            check.fail("split", "no hidden-sheet note: %s" % json.dumps(doc.get("notes"))[:800])
        if sorted(s.get("file") for s in doc.get("skipped", [])) != sorted(os.path.basename(b) for b in bad[:2]):
            check.fail("split", "skipped %s" % doc.get("skipped"))
    keep_split = os.path.join(work, "keep-split")
    os.makedirs(keep_split)
    with open(os.path.join(keep_split, "styled - Sheet1.xlsx"), "wb") as f:
        f.write(b"mine")
    cancel_points(check, "split cancel", args, "split-sheets", keep_split, None, [made["styled"], made["calc"]],
                  ["styled - Sheet1.xlsx"])

    # --- The column pickers: header texts as openpyxl reads row 1, columns to the sheet's last one.
    from openpyxl.utils import get_column_letter
    import openpyxl
    for path in [made["report"], made["styled"]] + lo_saves[:1]:
        ws = openpyxl.load_workbook(path, data_only=True).worksheets[0]  # a formula's header is its result
        doc, code = probe(args, "header-columns", path)
        want = []
        for col in range(1, ws.max_column + 1):
            value = ws.cell(1, col).value
            text = " ".join(str(value).split()) if value is not None else ""
            letters = get_column_letter(col)
            want.append({"index": col, "header": text, "letters": letters,
                         "label": letters + ": " + text if text else "Column " + letters})
        if doc.get("columns") != want:
            check.fail("header columns", "%s: %s, openpyxl reads %s" % (os.path.basename(path), doc, want))
    keyed = []
    for i, ids in enumerate([[3, 1, 2], [2, 3, 1], [2, 2, 1]]):
        wb = openpyxl.Workbook()
        wb.active.append(["Name", "ID"])
        for n in ids:
            wb.active.append(["n%d" % n, n])
        keyed.append(os.path.join(inputs_dir, "keyed%d.xlsx" % i))
        wb.save(keyed[-1])
    for a, b, want in [(0, 1, 2), (0, 2, None)]:
        doc, code = probe(args, "compare-columns", keyed[a], keyed[b])
        if doc != {"key": want}:
            check.fail("compare columns", "keyed%d against keyed%d: %s, wanted %s" % (a, b, doc, want))

    if not harness.outside_readers():
        return harness.finish(check.failures, work, "merge and split: the driver's answers checked", remarks)

    # --- One LibreOffice run recalculates and exports every sheet of every source and output.
    poison = os.path.join(inputs_dir, "poisoned.xlsx")
    cs.poisoned_workbook(poison)
    run = cs.soffice_run(work, cs.CSV_FILTER, csv_dir, [poison] + to_convert)
    poisoned = os.path.join(csv_dir, "poisoned-S.csv")
    if not os.path.exists(poisoned) or cs.read_csv(poisoned) != [["2"]]:
        check.fail("LibreOffice", "the profile did not make LibreOffice recalculate: %r" % run.stderr[-300:])
    for label, stem, pairs in value_checks:
        check_values(check, label, csv_dir, stem, pairs)
    for label, stem, sheets in computed:
        for name, want in sheets:
            got_path = os.path.join(csv_dir, "%s-%s.csv" % (stem, name))
            got = cs.read_csv(got_path) if os.path.exists(got_path) else None
            if got != [want]:
                check.fail(label, "LibreOffice computes sheet %s as %s, wanted %s" % (name, got, [want]))

    return harness.finish(check.failures, work, "merge and split outputs read back as their sources", remarks)


def other_sheet_readers(ws):
    """The cells whose formulas read another sheet or a defined name (a split may keep only their values)."""
    return {c.coordinate for c in ws._cells.values()
            if isinstance(c.value, str) and c.value.startswith("=") and ("!" in c.value or "[" in c.value
                                                                         or re.search(r"[A-Za-z_]{4,}(?![(\w])", c.value))}


if __name__ == "__main__":
    sys.exit(main())
