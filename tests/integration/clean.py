"""engine-probe run|preview clean against independent readers.

A messy workbook is made here with openpyxl (spaces and no-break spaces, numbers written as text
with thousands separators, currency signs, percent signs, parentheses and a decimal comma, dates as
text, IDs with leading zeros and long codes, a mixed column, merged ranges across rows and columns,
blank rows and columns inside and at the edges, exact and near duplicate rows, formulas on the same
and on another sheet that refer to rows that move, a defined name, a table with a chart over its
rows, a comment and a threaded comment on moved cells) and another one re-saved by LibreOffice.
Clean runs over them with every option on. openpyxl must read the values, types and number formats
the cleaning gives; LibreOffice, recalculating every formula, must give the values the input had;
the chart, the table, the defined name and the comments must follow their cells; the copy must pass
the zip checks and the schema validator with no error the input did not have, and open in
LibreOffice. The preview must count what the run does. Bad inputs (legacy, encrypted, damaged,
nothing to clean) are skipped with their reasons; a sheet over the cell limit ends the run with its
message and leaves nothing behind, as does a cancelled run; inputs are never modified.
"""
import csv
import datetime
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

from support import harness

TIMEOUT = 600

ALL_ON = {"textNumbersToNumbers": True, "standardiseDates": True, "dateOrder": "dayFirst", "unmergeAndFill": True,
          "removeDuplicates": True, "removeEmptyRows": True, "removeEmptyColumns": True}

RECALC_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"

THREADED_NS = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments"
THREADED_REL = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment"
PERSON_REL = "http://schemas.microsoft.com/office/2017/10/relationships/person"

# What the in-place rewriter does not carry yet, by check; each is printed as a remark.
class Check:
    def __init__(self):
        self.failures = []
        self.remarks = []

    def expect(self, ok, label, what):
        if ok:
            return
        self.failures.append("%s: %s" % (label, what))


# ---------------------------------------------------------------------------------------------
# Inputs

NBSP = "\u00a0"

# Data sheet, row by row from row 1; None leaves the cell out. Column D is empty but for a blank
# formatted cell, column H is always empty; row 8 is blank, row 9 is an exact duplicate of row 3,
# row 10 a near duplicate of row 4 (letter case and spaces), rows past 12 are blank edges.
DATA = [
    ["Name", "Amount", "Euro", None, "When", "ID", "Region", None, "Qty", "Mixed"],
    ["  Anna   Berg ", "1,234.50", "1.234,50", None, "03/04/2026", "00123", "North", None, 3, "12"],
    ["Bob" + NBSP + "Smith", "$2.50", "2,25", None, "25/03/2026", "123456789012", None, None, 4, "12 kg"],
    ["Cy  Doe", "(1,000)", "3,5", None, "2026-03-25", "00456", "South", None, 5, "7"],
    ["Di", "12%", "4,75", None, " 1/2/2026", "00789", None, None, 6, "x"],
    ["Ed", "12.5%", "10,00", None, "31/12/2025", "01000", None, None, 7, "3"],
    ["Flo", "2.50", "0,5", None, "15/06/2026", "00042", "West", None, 8, "9"],
    [None] * 10,
    ["Bob" + NBSP + "Smith", "$2.50", "2,25", None, "25/03/2026", "123456789012", "North", None, 4, "12 kg"],
    ["cy doe ", "(1,000)", "3,5", None, "2026-03-25", "00456", "South", None, 5, "7"],
    ["Gus", "7", "1,0", None, "01/01/2026", "00999", "East", None, 9, "8"],
]


def messy_workbook(path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.styles import PatternFill
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.table import Table

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for r, values in enumerate(DATA, start=1):
        for c, v in enumerate(values, start=1):
            if v is not None:
                ws.cell(row=r, column=c, value=v)
    fill = PatternFill("solid", fgColor="FFFF00")
    ws.cell(row=8, column=1).fill = fill      # a blank row that holds only formatting
    ws.cell(row=3, column=4).fill = fill      # a blank column that holds only formatting
    ws.cell(row=14, column=2).fill = fill     # a blank edge row below the data
    ws.merge_cells("G2:G3")                   # merged across rows: G3 takes North
    ws.merge_cells("G4:G5")                   # South over two rows
    ws.merge_cells("A13:C13")                 # merged across one row, empty
    # A formula on the same sheet whose row moves up by three: its result must stay what it was.
    ws["K11"] = "=I11*2"
    ws["A11"].comment = Comment("Gus note", "tester")

    other = wb.create_sheet("Summary")
    other["A1"] = "=Data!I11"
    other["A2"] = "=Total"
    other["A3"] = "=Data!I6+Data!I7"

    if hasattr(wb.defined_names, "definedName"):
        wb.defined_names.append(DefinedName("Total", attr_text="Data!$I$11"))
    else:
        wb.defined_names["Total"] = DefinedName("Total", attr_text="Data!$I$11")

    lst = wb.create_sheet("List")
    rows = [["Item", "Count"], ["a", 1], ["b", 2], [None, None], ["c", 3], ["d", 4]]
    for r, values in enumerate(rows, start=1):
        for c, v in enumerate(values, start=1):
            if v is not None:
                lst.cell(row=r, column=c, value=v)
    table = Table(displayName="Counts", ref="A1:B6")
    lst.add_table(table)
    chart = BarChart()
    chart.add_data(Reference(lst, min_col=2, min_row=1, max_row=6), titles_from_data=True)
    chart.set_categories(Reference(lst, min_col=1, min_row=2, max_row=6))
    lst.add_chart(chart, "D2")
    lst["C5"] = "=B5*10"
    wb.save(path)
    add_threaded_comment(path, "xl/worksheets/sheet1.xml", "A11", "Gus thread")


def add_threaded_comment(path, sheet_part, ref, text):
    """Adds a threaded comment on `ref` of the sheet, with its person list, to a saved package."""
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    person = "{11111111-2222-3333-4444-555555555555}"
    parts["xl/threadedComments/threadedComment1.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<ThreadedComments xmlns="%s"><threadedComment ref="%s" dT="2026-01-01T00:00:00.00" personId="%s" '
        'id="{AAAAAAAA-0000-0000-0000-000000000001}"><text>%s</text></threadedComment></ThreadedComments>'
        % (THREADED_NS, ref, person, text)).encode()
    parts["xl/persons/person.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<personList xmlns="%s"><person displayName="tester" id="%s" userId="tester" providerId="None"/>'
        '</personList>' % (THREADED_NS, person)).encode()
    ct = parts["[Content_Types].xml"].decode()
    ct = ct.replace("</Types>",
                    '<Override PartName="/xl/threadedComments/threadedComment1.xml" '
                    'ContentType="application/vnd.ms-excel.threadedcomments+xml"/>'
                    '<Override PartName="/xl/persons/person.xml" ContentType="application/vnd.ms-excel.person+xml"/>'
                    "</Types>")
    parts["[Content_Types].xml"] = ct.encode()
    rels_name = posix_rels(sheet_part)
    rels = parts[rels_name].decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdThread1" Type="%s" '
                        'Target="../threadedComments/threadedComment1.xml"/></Relationships>' % THREADED_REL)
    parts[rels_name] = rels.encode()
    wb_rels = parts["xl/_rels/workbook.xml.rels"].decode()
    wb_rels = wb_rels.replace("</Relationships>", '<Relationship Id="rIdPerson1" Type="%s" '
                              'Target="persons/person.xml"/></Relationships>' % PERSON_REL)
    parts["xl/_rels/workbook.xml.rels"] = wb_rels.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def posix_rels(part):
    folder, name = part.rsplit("/", 1)
    return folder + "/_rels/" + name + ".rels"


def tidy_workbook(path):
    import openpyxl

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Name", "Qty"])
    ws.append(["Anna", 1])
    ws.append(["Bob", 2])
    wb.save(path)


def damaged_workbook(source, path):
    """The source with its first worksheet cut off after a row, so that its elements never close."""
    with zipfile.ZipFile(source) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"]
    cut = sheet.index(b"</row>", len(sheet) // 3) + len(b"</row>")
    parts["xl/worksheets/sheet1.xml"] = sheet[:cut]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def huge_workbook(path, cells):
    """One sheet of `cells` empty cells with a text to trim in each row, written as a stream and
    stored (deflated, its ratio would make the ZIP reader refuse it)."""
    row_cells = 1000
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
                   'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override '
                   'PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType='
                   '"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
                   'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships"><sheets><sheet name="Big" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        info = zipfile.ZipInfo("xl/worksheets/sheet1.xml")
        info.compress_type = zipfile.ZIP_STORED
        with z.open(info, "w", force_zip64=True) as f:
            f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            chunk = b"<c/>" * row_cells
            rows = (cells + row_cells - 1) // row_cells
            for r in range(1, rows + 1):
                f.write(b'<row r="%d"><c r="A%d" t="inlineStr"><is><t> x </t></is></c>' % (r, r) + chunk + b"</row>")
            f.write(b"</sheetData></worksheet>")


# ---------------------------------------------------------------------------------------------
# Running and reading


def probe(args, *command):
    run = subprocess.run([args.probe] + list(command), capture_output=True, timeout=TIMEOUT)
    try:
        return json.loads(run.stdout), run.returncode
    except ValueError:
        return {"error": (run.stdout + run.stderr).decode(errors="replace")[-500:]}, run.returncode


def run_clean(args, out, inputs, options, extra=()):
    return probe(args, "run", "clean", "--out", out, "--options", json.dumps(options), *extra, *inputs)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def zip_faults(path):
    faults = []
    t = subprocess.run([sys.executable, "-m", "zipfile", "-t", path], capture_output=True)
    if t.returncode != 0:
        faults.append("python3 -m zipfile -t: %r" % (t.stdout + t.stderr)[-300:])
    u = subprocess.run(["unzip", "-t", path], capture_output=True)
    if u.returncode != 0:
        faults.append("unzip -t: %r" % u.stdout[-300:])
    return faults


def recalculated(work, path, name):
    """Every sheet of the workbook as LibreOffice computes it, by sheet name; None when it fails."""
    import openpyxl

    outdir = os.path.join(work, "csv-" + name)
    run = harness.libreoffice(work, CSV_FILTER, outdir, [path], TIMEOUT, settings=RECALC_PROFILE)
    if run.returncode != 0:
        return None
    stem = os.path.splitext(os.path.basename(path))[0]
    names = openpyxl.load_workbook(path, read_only=True).sheetnames
    sheets = {}
    for sheet in names:
        csv_path = os.path.join(outdir, "%s-%s.csv" % (stem, sheet))
        if not os.path.exists(csv_path):
            return None
        with open(csv_path, newline="", encoding="utf-8") as f:
            sheets[sheet] = list(csv.reader(f))
    return sheets


def validator_errors(path):
    result, problem = harness.validate(path)
    if result is None:
        return None, problem
    return [json.dumps(e, sort_keys=True) for e in result.get("errors", [])], None


def part_text(path, name):
    with zipfile.ZipFile(path) as z:
        return z.read(name).decode()


def sheet_rels(path, sheet_part):
    with zipfile.ZipFile(path) as z:
        try:
            return z.read(posix_rels(sheet_part)).decode()
        except KeyError:
            return ""


# ---------------------------------------------------------------------------------------------
# Checks


def serial(y, m, d):
    return datetime.datetime(y, m, d)


def check_messy(check, work, args, messy):
    import openpyxl

    before = digest(messy)
    out = os.path.join(work, "out-messy")
    preview, _ = probe(args, "preview", "clean", "--rows", "20000", "--options", json.dumps(ALL_ON), messy)
    report, code = run_clean(args, out, [messy], ALL_ON)
    check.expect(code == 0 and report.get("summary") == "Cleaned 1 file(s).", "messy run", json.dumps(report)[:800])
    check.expect(digest(messy) == before, "messy run", "the input changed")
    if code != 0:
        return
    cleaned = os.path.join(out, "messy (cleaned).xlsx")
    check.expect(os.path.exists(cleaned), "messy run", "no messy (cleaned).xlsx in %s" % os.listdir(out))
    if not os.path.exists(cleaned):
        return

    counters = dict(report["counters"])
    for key in ("files", "rowsRemoved", "columnsRemoved"):
        counters.pop(key, None)
    check.expect(preview.get("counts") == counters, "preview", "counts %s, run %s" % (preview.get("counts"), counters))
    check.expect(report["counters"].get("rowsRemoved") == report["counters"].get("emptyRows", 0)
                 + report["counters"].get("duplicates", 0), "run counters", json.dumps(report["counters"]))

    for fault in zip_faults(cleaned):
        check.expect(False, "zip", fault)
    if not harness.outside_readers():
        return

    wb = openpyxl.load_workbook(cleaned)
    src = openpyxl.load_workbook(messy)
    ws = wb["Data"]
    rows = [[c for c in r] for r in ws.iter_rows(min_row=1, max_row=ws.max_row)]

    def cell(ref):
        return ws[ref]

    # Rows 8 (blank), 9 (exact duplicate of 3) and 10 (near duplicate of 4 after trimming and
    # letter case) and the blank edges go; columns D and H go (H only ever held nothing).
    names = [ws.cell(row=r, column=1).value for r in range(1, ws.max_row + 1)]
    check.expect(names == ["Name", "Anna Berg", "Bob Smith", "Cy Doe", "Di", "Ed", "Flo", "Gus"],
                 "rows", "column A reads %r" % names)
    headers = [ws.cell(row=1, column=c).value for c in range(1, ws.max_column + 1)]
    check.expect(headers == ["Name", "Amount", "Euro", "When", "ID", "Region", "Qty", "Mixed", None],
                 "columns", "row 1 reads %r" % headers)

    expected = {
        "B2": (1234.5, "0.00"), "B3": (2.5, "General"), "B4": (-1000, None), "B5": (0.12, "0%"), "B6": (0.125, "0.00%"),
        "B7": (2.5, "0.00"), "B8": (7, None),
        "C2": (1234.5, "0.00"), "C3": (2.25, None), "C6": (10, "0.00"), "C8": (1, "0.0"),
        "D2": (serial(2026, 4, 3), "yyyy-mm-dd"), "D3": (serial(2026, 3, 25), "yyyy-mm-dd"),
        "D4": (serial(2026, 3, 25), "yyyy-mm-dd"), "D5": (serial(2026, 2, 1), "yyyy-mm-dd"),
        "D6": (serial(2025, 12, 31), "yyyy-mm-dd"), "D8": (serial(2026, 1, 1), "yyyy-mm-dd"),
        "E2": ("00123", None), "E3": ("123456789012", None), "E7": ("00042", None),
        "F2": ("North", None), "F3": ("North", None), "F4": ("South", None), "F5": ("South", None), "F6": (None, None),
        "H2": ("12", None), "H3": ("12 kg", None), "H4": ("7", None), "H5": ("x", None),
    }
    for ref, (value, fmt) in expected.items():
        got = cell(ref).value
        ok = got == value and type(got) is type(value)
        if isinstance(value, float) and isinstance(got, (int, float)):
            ok = abs(got - value) < 1e-9
        check.expect(ok, "values", "%s is %r (%s), expected %r" % (ref, got, type(got).__name__, value))
        if fmt is not None:
            check.expect(cell(ref).number_format == fmt, "formats", "%s has %r, expected %r"
                         % (ref, cell(ref).number_format, fmt))
    check.expect(not ws.merged_cells.ranges, "merges", "still merged: %s" % ws.merged_cells.ranges)

    notes = [n["message"] for n in report.get("notes", [])]
    check.expect(any(m.startswith("Column J was left as text") for m in notes), "mixed column",
                 "no note on the mixed column: %s" % notes)
    check.expect(any("long digit code" in m for m in notes), "long codes", "no long digit note: %s" % notes)

    # Formulas follow the moved cells; the defined name too.
    check.expect(ws["I8"].value == "=G8*2", "formulas", "I8 holds %r" % ws["I8"].value)
    summary = wb["Summary"]
    check.expect(summary["A1"].value == "=Data!G8", "formulas", "Summary!A1 holds %r" % summary["A1"].value)
    check.expect(summary["A3"].value == "=Data!G6+Data!G7", "formulas", "Summary!A3 holds %r" % summary["A3"].value)
    names = wb.defined_names
    found = names.definedName if hasattr(names, "definedName") else list(names.values())
    total = next((d.attr_text for d in found if d.name == "Total"), None)
    check.expect(total == "Data!$G$8", "defined name", "Total refers to %r" % total)

    # The table, its chart and the comments follow their cells.
    lst = wb["List"]
    table = list(lst.tables.values())[0]
    ref = table.ref if hasattr(table, "ref") else table
    check.expect(ref == "A1:B5", "table", "the table covers %r" % ref)
    check.expect(lst["C4"].value == "=B4*10", "formulas", "List!C4 holds %r" % lst["C4"].value)
    chart_xml = "".join(part_text(cleaned, n) for n in zipfile.ZipFile(cleaned).namelist()
                        if n.startswith("xl/charts/chart"))
    ranges = [r.replace("'", "") for r in re.findall(r"<(?:\w+:)?f>([^<]*)</(?:\w+:)?f>", chart_xml)]
    check.expect("List!$B$2:$B$5" in ranges and "List!$A$2:$A$5" in ranges, "chart", "the chart's ranges: %s" % ranges)
    check.expect(ws["A8"].comment is not None and "Gus note" in ws["A8"].comment.text, "comments",
                 "A8 has no comment: %r" % (ws["A8"].comment,))
    threads = [n for n in zipfile.ZipFile(cleaned).namelist() if "threadedComment" in n and n.endswith(".xml")]
    thread_xml = part_text(cleaned, threads[0]) if threads else ""
    check.expect('ref="A8"' in thread_xml, "threaded comments", "the thread reads %r" % thread_xml[-200:])

    # LibreOffice opens the copy and recalculates the same results the input gives.
    source_values = recalculated(work, messy, "source")
    copy_values = recalculated(work, cleaned, "copy")
    check.expect(copy_values is not None, "LibreOffice", "the copy did not open or convert")
    if source_values and copy_values:
        check.expect(copy_values["Summary"] == source_values["Summary"], "recalculation",
                     "Summary %s, input %s" % (copy_values["Summary"], source_values["Summary"]))
        src_k11 = source_values["Data"][10][10]
        got_i8 = copy_values["Data"][7][8] if len(copy_values["Data"][7]) > 8 else None
        check.expect(got_i8 == src_k11, "recalculation", "Data!I8 gives %r, input K11 %r" % (got_i8, src_k11))
        check.expect(copy_values["List"][3][2] == source_values["List"][4][2], "recalculation",
                     "List!C4 gives %r" % copy_values["List"][3][2])

    # The validator finds nothing in the copy that it did not find in the input.
    source_errors, problem = validator_errors(messy)
    copy_errors, problem2 = validator_errors(cleaned)
    check.expect(problem is None and problem2 is None, "validator", problem or problem2)
    if source_errors is not None and copy_errors is not None:
        new = [e for e in copy_errors if e not in source_errors]
        check.expect(not new, "validator", "new errors: %s" % new[:5])


def check_libreoffice_input(check, work, args, messy):
    """A workbook LibreOffice wrote (its own style and string parts) cleans into a valid copy."""
    saved = os.path.join(work, "lo")
    run = harness.libreoffice(work, "xlsx", saved, [messy], TIMEOUT)
    lo_path = os.path.join(saved, "messy.xlsx")
    check.expect(run.returncode == 0 and os.path.exists(lo_path), "LibreOffice input", "re-saving failed")
    if not os.path.exists(lo_path):
        return
    lo_copy = os.path.join(work, "lo_messy.xlsx")
    shutil.copy(lo_path, lo_copy)
    out = os.path.join(work, "out-lo")
    preview, _ = probe(args, "preview", "clean", "--rows", "20000", "--options", json.dumps(ALL_ON), lo_copy)
    report, code = run_clean(args, out, [lo_copy], ALL_ON)
    check.expect(code == 0 and len(report.get("outputs", [])) == 1, "LibreOffice input", json.dumps(report)[:600])
    if code != 0:
        return
    counters = {k: v for k, v in report["counters"].items() if k not in ("files", "rowsRemoved", "columnsRemoved")}
    check.expect(preview.get("counts") == counters, "LibreOffice input preview",
                 "counts %s, run %s" % (preview.get("counts"), counters))
    cleaned = report["outputs"][0]["path"]
    import openpyxl

    ws = openpyxl.load_workbook(cleaned)["Data"]
    names = [ws.cell(row=r, column=1).value for r in range(1, ws.max_row + 1)]
    check.expect(names == ["Name", "Anna Berg", "Bob Smith", "Cy Doe", "Di", "Ed", "Flo", "Gus"],
                 "LibreOffice input rows", "column A reads %r" % names)
    source_errors, _ = validator_errors(lo_copy)
    copy_errors, problem = validator_errors(cleaned)
    check.expect(copy_errors is not None, "LibreOffice input validator", problem)
    if source_errors is not None and copy_errors is not None:
        new = [e for e in copy_errors if e not in source_errors]
        check.expect(not new, "LibreOffice input validator", "new errors: %s" % new[:5])
    check.expect(recalculated(work, cleaned, "lo-copy") is not None, "LibreOffice input", "the copy did not open")


def check_bad_inputs(check, work, args, messy, corpus):
    tidy = os.path.join(work, "tidy.xlsx")
    tidy_workbook(tidy)
    damaged = os.path.join(work, "damaged.xlsx")
    damaged_workbook(messy, damaged)
    inputs = [tidy, damaged, messy]
    legacy = os.path.join(corpus, "bad", "calamine__date.xls") if corpus else ""
    encrypted = os.path.join(corpus, "bad", "edr__TestExcel_2040.xlsx") if corpus else ""
    for extra in (legacy, encrypted):
        if extra and os.path.exists(extra):
            inputs.append(extra)
    digests = {p: digest(p) for p in inputs}
    out = os.path.join(work, "out-bad")
    report, code = run_clean(args, out, inputs, {})
    check.expect(code == 0, "bad inputs", json.dumps(report)[:600])
    if code != 0:
        return
    skipped = {s["file"]: s["reason"] for s in report.get("skipped", [])}
    check.expect(skipped.get("tidy.xlsx") == "nothing to change with these options", "nothing to clean",
                 "tidy.xlsx: %r" % skipped.get("tidy.xlsx"))
    check.expect("the XML ends early" in skipped.get("damaged.xlsx", ""), "damaged",
                 "damaged.xlsx: %r" % skipped.get("damaged.xlsx"))
    for extra in (legacy, encrypted):
        if extra and os.path.exists(extra):
            name = os.path.basename(extra)
            check.expect(bool(skipped.get(name)), "bad inputs", "%s was not skipped: %s" % (name, skipped))
    outputs = sorted(os.path.basename(o["path"]) for o in report.get("outputs", []))
    check.expect(outputs == ["messy (cleaned).xlsx"], "bad inputs", "outputs %s" % outputs)
    check.expect(sorted(os.listdir(out)) == ["messy (cleaned).xlsx"], "bad inputs",
                 "left in the folder: %s" % sorted(os.listdir(out)))
    for p, d in digests.items():
        check.expect(digest(p) == d, "inputs", "%s changed" % os.path.basename(p))


def check_failures_leave_nothing(check, work, args, messy):
    big = os.path.join(work, "big.xlsx")
    huge_workbook(big, 10_000_001)
    out = os.path.join(work, "out-big")
    report, code = run_clean(args, out, [messy, big], {})
    check.expect(code == 1 and report.get("error") == "The sheet Big has more than 10000000 cells; it is too large "
                 "for this operation. Split it into smaller sheets or files first.", "cell limit", json.dumps(report))
    check.expect(not os.listdir(out) if os.path.exists(out) else True, "cell limit",
                 "left in the folder: %s" % (os.listdir(out) if os.path.exists(out) else []))
    preview, _ = probe(args, "preview", "clean", "--rows", "20000", big)
    big_notes = [(n["severity"], n.get("sheet"), n["message"]) for n in preview.get("notes", [])]
    check.expect(big_notes == [("warning", "Big", "The sheet Big has more than 10000000 cells; it is too large for "
                                "this operation. Split it into smaller sheets or files first.")],
                 "cell limit preview", "the preview of the big sheet: %s" % json.dumps(preview)[:400])

    second = os.path.join(work, "second.xlsx")
    shutil.copy(messy, second)
    for after in (2, 5, 40):
        out = os.path.join(work, "out-cancel-%d" % after)
        report, code = run_clean(args, out, [messy, second], ALL_ON, ("--cancel-after", str(after)))
        check.expect(code == 1 and report.get("error") == "Cancelled.", "cancel", json.dumps(report)[:300])
        left = os.listdir(out) if os.path.exists(out) else []
        check.expect(not left, "cancel", "cancel after %d left %s" % (after, left))


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", *harness.checked_by("soffice", "validator"))
    if status is not None:
        return status
    work = harness.work_folder(args, "clean")
    check = Check()
    messy = os.path.join(work, "messy.xlsx")
    messy_workbook(messy)
    check_messy(check, work, args, messy)
    if harness.outside_readers():
        check_libreoffice_input(check, work, args, messy)
    check_bad_inputs(check, work, args, messy, args.corpus)
    check_failures_leave_nothing(check, work, args, messy)
    return harness.finish(check.failures, work, "clean: every check passed", check.remarks)


if __name__ == "__main__":
    sys.exit(main())
