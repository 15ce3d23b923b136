"""engine-probe run find (Find and Replace) against independent readers.

Workbooks written here by openpyxl (shared strings, formulas naming sheets, a defined name, a table
with header names, a chart, comments, a data validation, a conditional format), the same workbook
re-saved by LibreOffice, one written by hand (inline strings, rich text runs in inline and shared
strings), macro-enabled and other corpus workbooks: after a word is replaced, openpyxl reads every
cell that held it with the replacement and every other cell unchanged; every ZIP entry whose
content the run did not change keeps its compressed bytes and CRC; the copy passes the schema
validator with no error its input did not have and opens in LibreOffice; a macro-enabled input
stays .xlsm with its macro project. Replacing in formulas changes only the formula code asked for
and LibreOffice recalculates the copies; a replacement that would break a formula or a table
header is left out with its note. Regular expressions: groups and templates; a catastrophic pattern
stops each test at its budget and is reported, and after 20 such tests the run is refused; an
invalid pattern is refused before anything is written. A workbook without a match is skipped and
nothing is written for it; legacy, encrypted and damaged inputs are skipped with their reasons;
every --cancel-after point of a run leaves nothing behind; inputs are never modified. A run with a
journal killed at random moments leaves only what `engine-probe recover` removes.
"""
import csv
import hashlib
import io
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import warnings
import zipfile

from support import harness

import run_journal

TIMEOUT = 600
WORD, REPL = "Acme", "Apex"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

# Corpus workbooks searched for a common letter: several producers, tables, charts, comments,
# shared formulas, validations, and macro projects.
CORPUS = [
    "closedxml__InsertingTables.xlsx",
    "closedxml__PreserveCharts_inputfile.xlsx",
    "calamine__table_with_absolute_paths.xlsx",
    "calamine__nonstandard-xml-ns-prefix.xlsx",
    "calamine__inlineStr_with_value.xlsx",
    "rxlsxw__chart_doughnut01.xlsx",
    "rxlsxw__outline06.xlsx",
    "sheetjs__1900.xlsx",
    "poi__47504.xlsx",
    "phpss__colortabs.xlsx",
    "openpyxl__vba+comments.xlsm",
    "rxlsxw__macro04.xlsm",
]
MACRO = {"openpyxl__vba+comments.xlsm", "rxlsxw__macro04.xlsm"}
BAD = [
    "calamine__date.xls",                          # legacy
    "edr__agile_AES128_SHA512_CBC_pwd_password.xlsx",  # encrypted
    "poi__invalid.xlsx",                           # not a package
    "exceljs__invalid-xml.xlsx",                   # damaged
]
# Parts a Find run may write anew; every other entry is copied as stored.
REWRITABLE = re.compile(r"^(xl/worksheets/[^/]+\.xml|xl/sharedStrings\.xml|xl/workbook\.xml|\[Content_Types\]\.xml|"
                        r"xl/_rels/workbook\.xml\.rels|xl/styles\.xml|xl/tables/[^/]+\.xml)$", re.I)


def probe(args, *cmd, timeout=TIMEOUT):
    run = subprocess.run([args.probe, *cmd], capture_output=True, timeout=timeout)
    try:
        return run.returncode, json.loads(run.stdout)
    except ValueError:
        return run.returncode, {"error": f"no JSON (exit {run.returncode}): {run.stdout[-300:]!r} {run.stderr[-300:]!r}"}


def run_find(args, out, inputs, **options):
    return probe(args, "run", "find", "--out", out, "--options", json.dumps(options), *inputs)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def raw_entries(path):
    """Each entry's method, CRC and stored (compressed) bytes."""
    out = {}
    with open(path, "rb") as f, zipfile.ZipFile(path) as z:
        for info in z.infolist():
            f.seek(info.header_offset)
            header = f.read(30)
            name_len, extra_len = struct.unpack("<HH", header[26:30])
            f.seek(info.header_offset + 30 + name_len + extra_len)
            out[info.filename] = (info.compress_type, info.CRC, f.read(info.compress_size))
    return out


def contents(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist()}


# ---------------------------------------------------------------- workbooks made here

def write_openpyxl_book(path):
    from openpyxl import Workbook
    from openpyxl.chart import BarChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.styles import PatternFill
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.table import Table

    wb = Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Name", "Acme Code", "Amount", "Note"])
    rows = [("Acme Ltd", "A-1", 10, "acme corner"), ("Beta", "B-2", 20, "no match"), ("ACME", "C-3", 30, "Acme, Acme"),
            ("Gamma", "D-4", 40, "plain"), ("Delta Acme", "E-5", 50, "x")]
    for row in rows:
        ws.append(list(row))
    ws["F1"] = "Total"
    ws["F2"] = "=SUM(C2:C6)"
    ws["F3"] = '="Acme "&A2'
    ws["F4"] = "=Data!C2*AcmeRate"
    ws["G1"] = 12345
    ws["G2"] = "Acme outside"
    ws["A2"].comment = Comment("Acme note", "tester")
    table = Table(displayName="Clients", ref="A1:D6")
    ws.add_table(table)
    dv = DataValidation(type="list", formula1='"Acme,Other"')
    ws.add_data_validation(dv)
    dv.add("H2:H5")
    ws.conditional_formatting.add("A2:A6", FormulaRule(formula=['ISNUMBER(SEARCH("Acme",A2))'],
                                                       fill=PatternFill("solid", start_color="FFFF00", end_color="FFFF00")))
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=3, min_row=1, max_row=6), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=6))
    ws.add_chart(chart, "J2")
    wb.defined_names.append(DefinedName("AcmeRate", attr_text="Data!$C$2"))
    other = wb.create_sheet("Acme Summary")
    other["A1"] = "Summary of Acme"
    other["A2"] = "=SUM(Data!C2:C6)"
    other["A3"] = "='Acme Summary'!A1"
    other["B1"] = 3.5
    wb.save(path)


def write_hand_book(path):
    """Inline strings (plain and with runs), a shared string with runs, a shared formula group."""
    sst = (f'<sst xmlns="{MAIN}" count="3" uniqueCount="3"><si><t>Acme shared</t></si>'
           '<si><r><rPr><b/></rPr><t>Acme</t></r><r><t xml:space="preserve"> bold shared</t></r></si>'
           '<si><t>untouched</t></si></sst>')
    sheet = (f'<worksheet xmlns="{MAIN}"><sheetData>'
             '<row r="1"><c r="A1" t="inlineStr"><is><t>Acme inline</t></is></c>'
             '<c r="B1" t="inlineStr"><is><r><rPr><i/></rPr><t>Acme</t></r><r><t xml:space="preserve"> rich inline</t></r></is></c>'
             '<c r="C1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c><c r="E1" t="s"><v>2</v></c></row>'
             '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><f t="shared" ref="B2:B4" si="0">A2*2</f><v>2</v></c></row>'
             '<row r="3"><c r="A3"><v>2</v></c><c r="B3"><f t="shared" si="0"/><v>4</v></c></row>'
             '<row r="4"><c r="A4"><v>3</v></c><c r="B4"><f t="shared" si="0"/><v>6</v></c></row>'
             '</sheetData></worksheet>')
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
        'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/'
        'workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/'
        'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Hand" sheetId="1" '
                           'r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" '
                                      f'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="{REL}/'
                                      'sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/sharedStrings.xml": sst,
        "xl/worksheets/sheet1.xml": sheet,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def write_values_book(path, cells):
    """One sheet of inline strings and numbers, by hand: cells is a list of (ref, value)."""
    body = "".join(f'<row r="{re.sub("[A-Z]", "", ref)}">' +
                   (f'<c r="{ref}"><v>{v}</v></c>' if isinstance(v, (int, float)) else
                    f'<c r="{ref}" t="inlineStr"><is><t>{v}</t></is></c>') + "</row>" for ref, v in cells)
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
        'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/'
        'workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="S" sheetId="1" '
                           'r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" '
                                      'Target="worksheets/sheet1.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}"><sheetData>{body}</sheetData></worksheet>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def write_formula_book(path):
    from openpyxl import Workbook
    from openpyxl.workbook.defined_name import DefinedName
    wb = Workbook()
    ws = wb.active
    ws.title = "Data"
    for r, v in enumerate([1, 2, 3, 4], 1):
        ws.cell(row=r, column=1, value=v)
    ws["A10"] = 100
    ws["B1"] = "=A1*10"
    ws["B2"] = "=SUM(A1:A3)"
    ws["B3"] = '="A1"&A1'
    ws["B4"] = "=Data!A1+Rate"
    ws["B5"] = "=A10+1"
    ws["B6"] = "=Rate*2"
    wb.defined_names.append(DefinedName("Rate", attr_text="Data!$A$4"))
    wb.save(path)


# ---------------------------------------------------------------- checks

class Check:
    def __init__(self):
        self.failures = []

    def fail(self, what):
        self.failures.append(what)


def table_header_cells(ws):
    from openpyxl.utils.cell import range_boundaries
    cells = set()
    for table in ws.tables.values():
        c1, r1, c2, r2 = range_boundaries(table.ref)
        for row in range(r1, r1 + (table.headerRowCount if table.headerRowCount is not None else 1)):
            for col in range(c1, c2 + 1):
                cells.add((row, col))
    return cells


def check_values(check, label, source, copy, expected_text):
    """Every value cell that held the word holds its replacement (table headers excepted); every
    other cell, formulas included, is unchanged. The number of cells changed, or None where the outside
    readers are off."""
    if not harness.outside_readers():
        return None
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        a = openpyxl.load_workbook(source, keep_vba=source.endswith(".xlsm"))
        b = openpyxl.load_workbook(copy, keep_vba=copy.endswith(".xlsm"))
    if a.sheetnames != b.sheetnames:
        check.fail(f"{label}: sheets {a.sheetnames} became {b.sheetnames}")
        return 0
    names_a = sorted((d.name, d.attr_text, d.localSheetId) for d in a.defined_names.definedName)
    names_b = sorted((d.name, d.attr_text, d.localSheetId) for d in b.defined_names.definedName)
    if names_a != names_b:
        check.fail(f"{label}: defined names {names_a} became {names_b}")
    changed = 0
    for name in a.sheetnames:
        wa, wb_ = a[name], b[name]
        if not hasattr(wa, "iter_rows"):
            continue
        headers = table_header_cells(wa)
        seen = set()
        for row in wa.iter_rows():
            for cell in row:
                seen.add((cell.row, cell.column))
                got = wb_.cell(row=cell.row, column=cell.column).value
                want = cell.value
                if cell.data_type == "s" and isinstance(want, str) and (cell.row, cell.column) not in headers:
                    want = expected_text(want)
                if want != cell.value:
                    changed += 1
                if got != want:
                    check.fail(f"{label}: {name}!{cell.coordinate} holds {got!r}, expected {want!r}")
        for row in wb_.iter_rows():
            for cell in row:
                if (cell.row, cell.column) not in seen and cell.value is not None:
                    check.fail(f"{label}: {name}!{cell.coordinate} is new: {cell.value!r}")
    return changed


def check_package(check, label, source, copy, allow_tables=False):
    """Unchanged entries keep their stored bytes; changed ones are the rewritable parts."""
    try:
        with zipfile.ZipFile(copy) as z:
            bad = z.testzip()
        if bad:
            check.fail(f"{label}: entry {bad} fails its CRC")
    except zipfile.BadZipFile as e:
        check.fail(f"{label}: not a ZIP package ({e})")
        return
    if subprocess.run(["unzip", "-tqq", copy], capture_output=True).returncode != 0:
        check.fail(f"{label}: unzip -t refuses the copy")
    raw_a, raw_b = raw_entries(source), raw_entries(copy)
    data_a, data_b = contents(source), contents(copy)
    for name, data in data_a.items():
        if name not in data_b:
            if not name.lower().endswith("calcchain.xml"):
                check.fail(f"{label}: entry {name} is missing from the copy")
            continue
        if data_b[name] == data:
            if raw_a[name] != raw_b[name]:
                check.fail(f"{label}: unchanged entry {name} was not copied as stored")
        elif not REWRITABLE.match(name) or (name.startswith("xl/tables/") and not allow_tables):
            check.fail(f"{label}: entry {name} was changed")
    for name in data_b:
        if name not in data_a and not REWRITABLE.match(name):
            check.fail(f"{label}: entry {name} is new")


def error_keys(result):
    return {json.dumps({k: v for k, v in e.items() if k not in ("path", "file")}, sort_keys=True)
            for e in result.get("errors", [])} if isinstance(result, dict) else set()


def check_validator(check, label, source, copy):
    if not harness.outside_readers():
        return
    after, why_after = harness.validate(copy)
    if after is None:
        check.fail(f"{label}: {why_after}")
        return
    if not error_keys(after):
        return  # nothing to look up in the input
    before, why = harness.validate(source)
    if before is None:
        check.fail(f"{label}: the input: {why}")
        return
    new = error_keys(after) - error_keys(before)
    if new:
        check.fail(f"{label}: the validator finds errors the input did not have: {sorted(new)[:3]}")


def libreoffice_csv(work, paths):
    """Each workbook's first sheet as LibreOffice computes it (formulas recalculated on load)."""
    outdir = os.path.join(work, "lo-%d" % len(os.listdir(work)))
    run = harness.libreoffice(work, "csv", outdir, paths, TIMEOUT)
    tables = {}
    for path in paths:
        target = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if not os.path.exists(target):
            tables[path] = None
            continue
        with open(target, encoding="utf-8", errors="replace") as f:
            tables[path] = list(csv.reader(f))
    return tables, run


# ---------------------------------------------------------------- scenarios

def word_replaced(text):
    return re.sub(re.escape(WORD), REPL, text, flags=re.I)


def scenario_words(args, work, check, made):
    """A word replaced in values of the books made here."""
    out = os.path.join(work, "out-words")
    # No LibreOffice save among the inputs where the outside readers are off.
    inputs = [made[k] for k in ("openpyxl", "libreoffice", "hand") if k in made]
    code, report = run_find(args, out, inputs, find=WORD, replace=REPL)
    if code != 0:
        check.fail(f"word run: {report}")
        return []
    copies = {os.path.basename(o["path"]): o["path"] for o in report["outputs"]}
    results = []
    for source in inputs:
        base = os.path.splitext(os.path.basename(source))[0]
        copy = copies.get(base + " (replaced).xlsx")
        if not copy:
            check.fail(f"word run: no output for {source}: {sorted(copies)}")
            continue
        label = os.path.basename(source)
        changed = check_values(check, label, source, copy, word_replaced)
        if changed == 0:
            check.fail(f"{label}: nothing that held the word was found in the input")
        check_package(check, label, source, copy)
        results.append((source, copy))
    notes = [n["message"] for n in report["notes"]]
    if not any("table header or total label cell" in m for m in notes):
        check.fail(f"word run: no note about the table header that matched: {notes}")
    if not any("mixed text formatting" in m for m in notes):
        check.fail(f"word run: no note about rich text that lost its runs: {notes}")
    # The hand-made book: rich runs read as plain replaced text, the shared formula kept.
    hand = copies.get("hand (replaced).xlsx")
    if hand:
        sheet = contents(hand)["xl/worksheets/sheet1.xml"].decode()
        if '<f t="shared"' not in sheet:
            check.fail("hand book: the shared formula group was not kept in a values-only run")
    return results


def scenario_corpus(args, work, check, corpus):
    """A letter replaced (case kept) in corpus workbooks of many producers, macro-enabled ones among them."""
    out = os.path.join(work, "out-corpus")
    inputs = [os.path.join(corpus, n) for n in CORPUS if os.path.exists(os.path.join(corpus, n))]
    code, report = run_find(args, out, inputs, find="a", replace="@@", matchCase=True)
    if code != 0:
        check.fail(f"corpus run: {report}")
        return []
    copies = {os.path.basename(o["path"]): o["path"] for o in report["outputs"]}
    skipped = {s["file"]: s["reason"] for s in report["skipped"]}
    results = []
    for source in inputs:
        name = os.path.basename(source)
        stem, ext = os.path.splitext(name)
        copy = copies.get(stem + " (replaced)" + (".xlsm" if name in MACRO else ".xlsx"))
        if not copy:
            if name not in skipped:
                check.fail(f"corpus {name}: neither written nor skipped ({sorted(copies)})")
            continue
        check_values(check, name, source, copy, lambda s: s.replace("a", "@@"))
        check_package(check, name, source, copy)
        if name in MACRO:
            raw_a, raw_b = raw_entries(source), raw_entries(copy)
            vba = [n for n in raw_a if n.lower().endswith("vbaproject.bin")]
            if not vba or any(raw_a[n] != raw_b.get(n) for n in vba):
                check.fail(f"corpus {name}: the macro project did not come through as stored")
            ct = contents(copy)["[Content_Types].xml"].decode()
            if "macroEnabled.main+xml" not in ct:
                check.fail(f"corpus {name}: the copy's workbook part is not macro-enabled")
            if not any(n["file"] == name and n["message"].startswith("Macros were kept unchanged.")
                       for n in report["notes"]):
                check.fail(f"corpus {name}: no macros note")
        results.append((source, copy))
    return results


def scenario_formulas(args, work, check, made):
    """Formula code replaced where asked; quoted text, longer references and names kept."""
    source = made["formulas"]
    out = os.path.join(work, "out-formulas")
    code, report = run_find(args, out, [source], find="A1", replace="A2", inValues=False, inFormulas=True)
    if code != 0 or len(report.get("outputs", [])) != 1:
        check.fail(f"formula run: {report}")
        return None
    copy = report["outputs"][0]["path"]
    if harness.outside_readers():
        import openpyxl
        b = openpyxl.load_workbook(copy)["Data"]
        want = {"B1": "=A2*10", "B2": "=SUM(A2:A3)", "B3": '="A1"&A2', "B4": "=Data!A2+Rate", "B5": "=A10+1",
                "B6": "=Rate*2"}
        for ref, formula in want.items():
            if b[ref].value != formula:
                check.fail(f"formula run: {ref} holds {b[ref].value!r}, expected {formula!r}")
    if report["outputs"][0]["description"] != "4 replacement(s) (4 in formulas)":
        check.fail(f"formula run: description {report['outputs'][0]['description']!r}")
    check_package(check, "formulas", source, copy, allow_tables=True)

    # A replacement that would break formulas leaves them as they are, with the note.
    out2 = os.path.join(work, "out-formulas-broken")
    code, report = run_find(args, out2, [source], find="(", replace="", inValues=False, inFormulas=True)
    notes = [n["message"] for n in report.get("notes", [])]
    if code != 0 or report.get("outputs") or not any("left unchanged because the result would not be a valid formula"
                                                     in m for m in notes):
        check.fail(f"broken formulas: {report}")
    # Names are kept unless asked.
    out3 = os.path.join(work, "out-formulas-names")
    code, report = run_find(args, out3, [source], find="Rate", replace="Fee", inValues=False, inFormulas=True)
    if code != 0 or report.get("outputs") or [s["reason"] for s in report["skipped"]] != ["no matches"] or \
            not any("a sheet, table or defined name that matches the text" in n["message"] for n in report["notes"]):
        check.fail(f"protected name: {report}")
    return copy


def scenario_regex(args, work, check):
    book = os.path.join(work, "regex.xlsx")
    write_values_book(book, [("A1", "12-34"), ("A2", "no digits"), ("A3", "7-8 and 90-1")])
    out = os.path.join(work, "out-regex")
    code, report = run_find(args, out, [book], find=r"(\d+)-(\d+)", replace="$2-$1", regex=True)
    if code != 0 or len(report.get("outputs", [])) != 1:
        check.fail(f"regex run: {report}")
    else:
        check_values(check, "regex", book, report["outputs"][0]["path"],
                     lambda s: re.sub(r"(\d+)-(\d+)", r"\2-\1", s))

    # A catastrophic pattern: each test stops at its budget, the run finishes and says so.
    slow = os.path.join(work, "slow.xlsx")
    write_values_book(slow, [(f"A{r}", "a" * 40 + "b") for r in range(1, 4)] + [("B5", "plain")])
    out = os.path.join(work, "out-slow")
    started = time.monotonic()
    code, report = run_find(args, out, [slow], find="(a+)+$", replace="x", regex=True)
    took = time.monotonic() - started
    if code != 0 or report.get("outputs") or took > 30:
        check.fail(f"slow pattern ({took:.1f} s): {report}")
    else:
        reasons = [s["reason"] for s in report["skipped"]]
        if reasons != ["no match was found, but the pattern took too long on some cells, so they were not searched"]:
            check.fail(f"slow pattern: skipped {reasons}")
        if not any(n["message"].startswith("The pattern took too long in 3 cells (first: A1)") for n in report["notes"]):
            check.fail(f"slow pattern: notes {report['notes']}")
        if not report["summary"].startswith("Nothing was replaced: the pattern took too long in 3 cells"):
            check.fail(f"slow pattern: summary {report['summary']!r}")
    if os.path.isdir(out) and os.listdir(out):
        check.fail(f"slow pattern: wrote {os.listdir(out)}")

    # Twenty slow tests refuse the run; nothing is written.
    many = os.path.join(work, "many-slow.xlsx")
    write_values_book(many, [(f"A{r}", "a" * 40 + "b") for r in range(1, 26)] + [("A26", "a")])
    out = os.path.join(work, "out-many-slow")
    code, report = run_find(args, out, [book, many], find="(a+)+$|-", replace="x", regex=True)
    if code == 0 or "took too long: it needed more than its time in 20 cells of \"S\"" not in report.get("error", ""):
        check.fail(f"many slow cells: {report}")
    if os.path.isdir(out) and os.listdir(out):
        check.fail(f"many slow cells: the refused run left {os.listdir(out)}")

    # An invalid pattern is refused before anything is written.
    out = os.path.join(work, "out-invalid")
    code, report = run_find(args, out, [book], find="(a", regex=True)
    if code == 0 or report.get("error") != "The search pattern is not a valid regular expression." or os.path.exists(out):
        check.fail(f"invalid pattern: {report}, folder exists: {os.path.exists(out)}")


def scenario_skips(args, work, check, made, corpus):
    book = os.path.join(work, "nothing.xlsx")
    write_values_book(book, [("A1", "nothing here"), ("A2", 5)])
    bad = [os.path.join(corpus, "bad", n) for n in BAD if os.path.exists(os.path.join(corpus, "bad", n))]
    out = os.path.join(work, "out-skips")
    code, report = run_find(args, out, [book] + bad + [made["hand"]], find=WORD, replace=REPL)
    if code != 0:
        check.fail(f"skips: {report}")
        return
    skipped = {s["file"]: s["reason"] for s in report["skipped"]}
    if skipped.get("nothing.xlsx") != "no matches":
        check.fail(f"nothing to replace: {skipped}")
    for path in bad:
        if not skipped.get(os.path.basename(path)):
            check.fail(f"bad input {os.path.basename(path)} not skipped with a reason: {skipped}")
    names = sorted(os.listdir(out))
    if names != ["hand (replaced).xlsx"]:
        check.fail(f"skips: the folder holds {names}")


def scenario_cancel(args, work, check, made):
    """Every cancel point of a two-file run leaves the folder empty."""
    inputs = [made["openpyxl"], made["hand"]]
    points = 0
    for n in range(1, 5000):
        out = os.path.join(work, f"out-cancel-{n}")
        code, report = probe(args, "run", "find", "--out", out, "--cancel-after", str(n), "--options",
                             json.dumps({"find": WORD, "replace": REPL, "inFormulas": True}), *inputs)
        if code == 0:
            if len(report["outputs"]) != 2:
                check.fail(f"cancel: the uncut run wrote {report['outputs']}")
            break
        points += 1
        if report.get("error") != "Cancelled.":
            check.fail(f"cancel after {n}: {report}")
        if os.path.isdir(out) and os.listdir(out):
            check.fail(f"cancel after {n}: left {os.listdir(out)}")
        shutil.rmtree(out, ignore_errors=True)
    else:
        check.fail("cancel: the run never finished")
    return points


def scenario_kills(args, work, check):
    """A run with a journal killed at random moments over a large workbook."""
    seed = int(os.environ.get("CORVALEN_SEED") or random.randrange(1 << 32))
    print(f"kill seed {seed} (CORVALEN_SEED={seed} repeats these kill moments)")
    rng = random.Random(seed)
    book = os.path.join(work, "book.xlsx")
    run_journal.write_book(book)
    small = os.path.join(work, "small.xlsx")
    write_values_book(small, [("A1", "North Pole")])
    inputs = [small, book, made_copy(book, os.path.join(work, "book2.xlsx"))]
    before = {p: digest(p) for p in inputs}
    options = json.dumps({"find": "North", "replace": "Nord"})
    runs = os.path.join(work, "kills")
    os.makedirs(runs)
    taken = ["book (replaced).xlsx"]
    caught = {"committed": 0, "temporary": 0, "other": 0}

    def attempt(kill_after):
        folder = os.path.join(runs, str(len(os.listdir(runs))))
        out, journals = os.path.join(folder, "out"), os.path.join(folder, "journals")
        os.makedirs(out)
        os.makedirs(journals)
        decoys = run_journal.Decoys(rng)
        run_journal.place_decoys(decoys, out, journals, taken)
        user = set(os.listdir(out))
        started = time.monotonic()
        proc = subprocess.Popen([args.probe, "run", "find", "--journal", journals, "--out", out, "--options", options]
                                + inputs, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            proc.wait(timeout=kill_after)
            killed = False
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            killed = True
        stdout, _ = proc.communicate(timeout=TIMEOUT)
        took = time.monotonic() - started
        killed = killed and proc.returncode == -signal.SIGKILL
        left = set(os.listdir(out)) - user
        answer = run_journal.recover(args.probe, journals)
        after = set(os.listdir(out)) - user
        label = f"kill after {kill_after:.3f} s" if killed else "uncut run"
        check.failures.extend(f"{label}: {f}" for f in decoys.faults())
        if not killed:
            if proc.returncode != 0:
                check.fail(f"{label}: exit {proc.returncode}: {stdout[-300:]!r}")
            return took, None
        temps = {n for n in left if n.startswith(".corvalen-")}
        finals = left - temps
        if after and after != left:
            check.fail(f"{label}: recovery left {sorted(after)} of {sorted(left)}")
        if after == left and left and answer["removed"]:
            check.fail(f"{label}: recovery reported {answer} but left {sorted(after)}")
        if after and answer["removed"]:
            check.fail(f"{label}: partial recovery {answer}")
        if not after:
            if sorted(os.path.basename(p) for p in answer["removed"]) != sorted(finals) and answer["removed"]:
                check.fail(f"{label}: the run left {sorted(left)}, recovery reports {answer}")
        if any(not (n.startswith(".corvalen-") or "(replaced)" in n) for n in left):
            check.fail(f"{label}: unexpected files {sorted(left)}")
        return took, (len(finals), len(temps))

    length = min(attempt(TIMEOUT)[0] for _ in range(2))
    for k in range(6):
        moment = length * 1.05 * (k + rng.random()) / 6
        _, outcome = attempt(moment)
        if outcome is None:
            caught["other"] += 1
            continue
        caught["committed"] += outcome[0] > 0
        caught["temporary"] += outcome[1] > 0
    for p, d in before.items():
        if digest(p) != d:
            check.fail(f"kills: input {p} was modified")
    return caught, length


def made_copy(source, target):
    shutil.copyfile(source, target)
    return target


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", "unzip", *harness.checked_by("soffice", "validator"))
    if status is not None:
        return status
    work = harness.work_folder(args, "find-replace")
    check = Check()
    corpus = args.corpus if args.corpus and os.path.isdir(args.corpus) else None

    made = {"openpyxl": os.path.join(work, "made.xlsx"), "hand": os.path.join(work, "hand.xlsx"),
            "formulas": os.path.join(work, "formulas.xlsx")}
    write_openpyxl_book(made["openpyxl"])
    write_hand_book(made["hand"])
    write_formula_book(made["formulas"])
    lo_dir = os.path.join(work, "lo-saved")
    if harness.outside_readers():
        harness.libreoffice(work, "xlsx", lo_dir, [made["openpyxl"]], TIMEOUT)
        made["libreoffice"] = os.path.join(work, "libreoffice.xlsx")
        if os.path.exists(os.path.join(lo_dir, "made.xlsx")):
            shutil.move(os.path.join(lo_dir, "made.xlsx"), made["libreoffice"])
        else:
            check.fail("LibreOffice did not re-save the openpyxl workbook")
            return harness.finish(check.failures, work, "")

    inputs_before = {p: digest(p) for p in made.values()}
    corpus_inputs = [os.path.join(corpus, "xlsx", n) for n in CORPUS] if corpus else []
    corpus_inputs = [p for p in corpus_inputs if os.path.exists(p)]
    inputs_before.update({p: digest(p) for p in corpus_inputs})

    copies = scenario_words(args, work, check, made)
    if corpus:
        copies += scenario_corpus(args, work, check, os.path.join(corpus, "xlsx"))
    formula_copy = scenario_formulas(args, work, check, made)
    scenario_regex(args, work, check)
    if corpus:
        scenario_skips(args, work, check, made, corpus)
    points = scenario_cancel(args, work, check, made)

    # The copies pass the validator with no error their inputs lacked, and open in LibreOffice.
    for source, copy in copies:
        check_validator(check, os.path.basename(copy), source, copy)
    tables = {}
    if harness.outside_readers():
        tables, _ = libreoffice_csv(work, [c for _, c in copies] + ([formula_copy] if formula_copy else []))
    for path, table in tables.items():
        if table is None:
            check.fail(f"LibreOffice could not open {os.path.basename(path)}")
    if formula_copy and tables.get(formula_copy):
        column_b = [row[1] if len(row) > 1 else "" for row in tables[formula_copy][:6]]
        if column_b != ["20", "5", "A12", "6", "101", "8"]:
            check.fail(f"formulas recalculated by LibreOffice: column B is {column_b}")

    caught, length = scenario_kills(args, work, check)
    for p, d in inputs_before.items():
        if digest(p) != d:
            check.fail(f"input {p} was modified")
    remarks = [f"{len(copies)} copies checked, {points} cancel points, kills {caught} over a {length:.2f} s run"]
    return harness.finish(check.failures, work, "find and replace: every copy checked", remarks)


if __name__ == "__main__":
    sys.exit(main())
