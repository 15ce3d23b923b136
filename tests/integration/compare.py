"""engine-probe run compare and preview compare against independent readers.

Pairs of workbooks made here with openpyxl carry known edits: values changed, numbers within and
beyond the tolerance, a formula changed with an equal value, a text turned into a number, case-only
and white-space-only changes, rows inserted, deleted and reordered under a key, a repeated key,
sheets on one side only, and the 1900 against the 1904 date system. The counters, the listed
differences and the highlighted cells of the difference workbook must equal the edits, exactly.
The difference workbook must pass the zip checks, open in LibreOffice, pass the schema validator
with no error the second input lacks, and read back in openpyxl with the Summary and Differences
rows and the second workbook's values, the highlighted cells keeping their number format, font
and border. Identical workbooks and a corpus workbook against itself find nothing. A preview of
a long sheet says what it sampled. Bad choices and bad inputs fail with their sentences and leave
nothing behind, also when the run is cancelled.
"""
import datetime
import json
import os
import subprocess
import sys
import zipfile

from support import harness

TIMEOUT = 600
CORPUS_SELF = ["sheetjs__1900.xlsx", "rxlsxw__outline06.xlsx", "rxlsxw__macro04.xlsm",
               "closedxml__TwoPivotTablesWithSingleSource_output.xlsx"]
# Notes the difference workbook of a corpus workbook must carry, by file.
CORPUS_NOTES = {
    "rxlsxw__macro04.xlsm": ("dropped", "Macros were not copied because the result is an .xlsx file. Keep the "
                             "original .xlsm if you still need them."),
    "closedxml__TwoPivotTablesWithSingleSource_output.xlsx": (
        "dropped", "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate the "
        "pivot in Excel from the data."),
}

YELLOW, ORANGE, BLUE, GREEN = "FFFFEB9C", "FFF8CBAD", "FFDDEBF7", "FFC6EFCE"



def probe(exe, work, args):
    return harness.probe_json(exe, work, args, TIMEOUT)


def run_compare(exe, work, out, first, second, options=None, extra=()):
    args = ["run", "compare", "--out", out] + list(extra)
    if options is not None:
        args += ["--options", json.dumps(options)]
    return probe(exe, work, args + [first, second])


# ---------------------------------------------------------------------------------------------
# Inputs


def edited_pair(first, second):
    """Values (by position), Keyed (by key column 1) and a sheet on each side only."""
    import openpyxl
    from openpyxl.styles import Border, Font, Side

    a = openpyxl.Workbook()
    ws = a.active
    ws.title = "Values"
    for row in [["Name", "Amount", "Note", "Formula"],
                ["alpha", 1.0000000001, "abc", "=1+2"],
                ["beta", 1.5, "a  b", "=2+2"],
                ["gamma", "5", "keep"],
                ["delta", 10],
                ["removed-value"]]:
        ws.append(row)
    keyed = a.create_sheet("Keyed")
    for row in [["ID", "Qty"], ["A", 1], ["B", 2], ["C", 3], ["D", 4], ["B", 5]]:
        keyed.append(row)
    a.create_sheet("OnlyFirst")["A1"] = "old"
    a.save(first)

    b = openpyxl.Workbook()
    ws = b.active
    ws.title = "Values"
    for row in [["Name", "Amount", "Note", "Formula"],
                ["alpha", 1, "ABC", "=3"],
                ["beta", 1, "a b", "=2+2"],
                ["gamma", 5, "keep"],
                ["delta", 11],
                [],
                ["new"]]:
        ws.append(row)
    thin = Side(style="thin")
    ws["B5"].number_format = "0.00"
    ws["B5"].font = Font(bold=True, italic=True)
    ws["B5"].border = Border(left=thin, bottom=thin)
    keyed = b.create_sheet("Keyed")
    for row in [["ID", "Qty"], ["C", 3], ["A", 1], ["E", 9], ["B", 2], ["D", 40]]:
        keyed.append(row)
    b.create_sheet("OnlyNew")["A1"] = "new"
    b.save(second)


def date_pair(first, second):
    """The same calendar dates, the first workbook counting from 1904; one date moved by a day."""
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904

    a = openpyxl.Workbook()
    a.epoch = CALENDAR_MAC_1904
    a.active.title = "Dates"
    a.active.append([datetime.date(2023, 3, 15)])
    a.active.append([datetime.date(2024, 1, 1)])
    a.save(first)
    b = openpyxl.Workbook()
    b.active.title = "Dates"
    b.active.append([datetime.date(2023, 3, 15)])
    b.active.append([datetime.date(2024, 1, 2)])
    b.save(second)


def long_book(path, rows):
    import openpyxl

    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Long")
    for r in range(1, rows + 1):
        ws.append([r, "row %d" % r])
    wb.save(path)


def huge_book(path, cells):
    """One sheet of `cells` number cells without r attributes, written straight into the package."""
    per_row = 1000
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   '<sheet name="Big" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '</Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            full = b"<row>" + b"<c><v>1</v></c>" * per_row + b"</row>"
            for _ in range(cells // per_row):
                f.write(full)
            if cells % per_row:
                f.write(b"<row>" + b"<c><v>1</v></c>" * (cells % per_row) + b"</row>")
            f.write(b"</sheetData></worksheet>")


# ---------------------------------------------------------------------------------------------
# Reading the difference workbook


def sheet_rows(ws):
    rows = []
    for row in ws.iter_rows(values_only=True):
        values = list(row)
        while values and values[-1] is None:
            values.pop()
        rows.append(values)
    return rows


def highlights(ws):
    found = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.fill is not None and cell.fill.fill_type == "solid":
                found[cell.coordinate] = cell.fill.fgColor.rgb
    return found


def listed(result):
    return [(d["sheet"], d["cell"], d["kind"], d["oldValue"], d["newValue"], d["oldFormula"], d["newFormula"],
             d["rowKey"]) for d in result["differences"]]


def counters(result):
    keys = ("valueChanged", "formulaChanged", "typeChanged", "added", "removed", "rowsOnlyInA", "rowsOnlyInB",
            "duplicateKeys")
    return [(s["nameA"], s["nameB"]) + tuple(s[k] for k in keys) for s in result["sheets"]]


def expected_summary(result):
    rows = [["Comparison"], ["First file", result["fileA"]], ["Second file", result["fileB"]],
            ["Differences", result["differenceCount"]], [],
            ["Sheet", "Value changes", "Formula changes", "Type changes", "Added", "Removed", "Rows only in first",
             "Rows only in second"]]
    for s in result["sheets"]:
        label = s["nameA"] if s["nameA"] == s["nameB"] else s["nameA"] + " / " + s["nameB"]
        rows.append([label, s["valueChanged"], s["formulaChanged"], s["typeChanged"], s["added"], s["removed"],
                     s["rowsOnlyInA"], s["rowsOnlyInB"]])
    rows.append([])
    rows += [["Sheet only in the first file: " + n] for n in result["onlyInA"]]
    rows += [["Sheet only in the second file: " + n] for n in result["onlyInB"]]
    rows += [[], ["Colours in the copy of the second file"], ["Value changed"], ["Formula changed"],
             ["Type changed (same text, number versus text)"], ["Added"],
             ["Removed cells and rows are listed on the Differences sheet."]]
    rows += [[n["message"]] for n in result["notes"]]
    return rows


def check_output(work, path, second, result, failures, label, copied):
    """Zip checks, LibreOffice, the validator, and openpyxl's reading of every sheet (the zip check
    alone when the outside readers are off: then None)."""
    import openpyxl

    if subprocess.run([sys.executable, "-m", "zipfile", "-t", path], capture_output=True).returncode != 0:
        failures.append(f"{label}: python zipfile -t fails")
    if not harness.outside_readers():
        return None
    if subprocess.run(["unzip", "-tq", path], capture_output=True).returncode != 0:
        failures.append(f"{label}: unzip -t fails")
    lo = harness.libreoffice(work, "xlsx", os.path.join(work, "lo-" + label), [path], TIMEOUT)
    if lo.returncode != 0 or not os.path.exists(os.path.join(work, "lo-" + label, os.path.basename(path))):
        failures.append(f"{label}: LibreOffice could not open the difference workbook: {lo.stderr[-300:]!r}")
    verdict, why = harness.validate(path)
    # The input is judged only where the output has errors to look up there.
    before, why_before = ({"errors": []}, None)
    if verdict is None or verdict.get("errors"):
        before, why_before = harness.validate(second)
    if verdict is None or before is None:
        failures.append(f"{label}: {why or why_before}")
    else:
        known = {json.dumps(e, sort_keys=True) for e in before.get("errors", [])}
        known_text = {e.get("description") for e in before.get("errors", []) if isinstance(e, dict)}
        for error in verdict.get("errors", []):
            if json.dumps(error, sort_keys=True) in known:
                continue
            if isinstance(error, dict) and error.get("description") in known_text:
                continue
            failures.append(f"{label}: validator: {error}")

    wb = openpyxl.load_workbook(path)
    wanted_names = ["Summary", "Differences"] + copied
    if wb.sheetnames != wanted_names:
        failures.append(f"{label}: sheets {wb.sheetnames}, wanted {wanted_names}")
        return None
    summary = sheet_rows(wb["Summary"])
    if summary != expected_summary(result):
        failures.append(f"{label}: Summary rows {summary}\n  wanted {expected_summary(result)}")
    diffs = wb["Differences"]
    rows = sheet_rows(diffs)
    wanted = [["Sheet", "Cell", "Row key", "Change", "Old value", "New value", "Old formula", "New formula"]]
    for d in result["differences"]:
        wanted.append([d["sheet"], d["cell"], d["rowKey"], d["kind"], d["oldValue"], d["newValue"],
                       d["oldFormula"], d["newFormula"]])
    # An empty text reads back as None or "" depending on openpyxl's version.
    normal = [[v if v not in ("", None) else None for v in r] for r in rows]
    normal_wanted = [[v if v not in ("", None) else None for v in r] for r in wanted]
    while normal and not normal[-1]:
        normal.pop()
    normal = [r[:] for r in normal]
    for r in normal + normal_wanted:
        while r and r[-1] is None:
            r.pop()
    if normal != normal_wanted:
        failures.append(f"{label}: Differences rows {normal[:5]}... wanted {normal_wanted[:5]}...")
    if diffs.freeze_panes != "A2":
        failures.append(f"{label}: Differences freeze panes {diffs.freeze_panes}")
    if diffs.auto_filter.ref != "A1:H%d" % (len(result["differences"]) + 1):
        failures.append(f"{label}: Differences filter {diffs.auto_filter.ref}")
    widths = [diffs.column_dimensions[c].width for c in "ABCDEFGH"]
    if widths != [22, 10, 24, 16, 34, 34, 34, 34]:
        failures.append(f"{label}: Differences widths {widths}")
    if not wb["Summary"].sheet_view.tabSelected:
        failures.append(f"{label}: Summary is not the selected tab")
    if wb.active.title != "Summary":
        failures.append(f"{label}: the workbook opens on {wb.active.title}")
    source = openpyxl.load_workbook(second)
    for name in copied:
        original = name.rsplit(" (", 1)[0] if name not in source.sheetnames else name
        if sheet_rows(wb[name]) != sheet_rows(source[original]):
            failures.append(f"{label}: copied sheet {name} holds other values than {original} of the second file")
    return wb


# ---------------------------------------------------------------------------------------------
# Checks


def check_edited(exe, work, failures):
    first, second = os.path.join(work, "first.xlsx"), os.path.join(work, "second.xlsx")
    edited_pair(first, second)

    # 1. By position, default options.
    out = os.path.join(work, "out-values")
    code, doc = run_compare(exe, work, out, first, second, {"pairs": [["Values", "Values"]]})
    if code != 0:
        failures.append(f"values run: {doc}")
        return
    result = doc["result"]
    wanted = [
        ("Values", "C2", "Value changed", "abc", "ABC", "", "", ""),
        ("Values", "B3", "Value changed", "1.5", "1", "", "", ""),
        ("Values", "C3", "Value changed", "a  b", "a b", "", "", ""),
        ("Values", "B4", "Type changed", "5", "5", "", "", ""),
        ("Values", "B5", "Value changed", "10", "11", "", "", ""),
        ("Values", "A6", "Removed", "removed-value", "", "", "", ""),
        ("Values", "A7", "Added", "", "new", "", "", ""),
    ]
    if listed(result) != wanted:
        failures.append(f"values run listed {listed(result)}")
    if counters(result) != [("Values", "Values", 4, 0, 1, 1, 1, 0, 0, 0)]:
        failures.append(f"values run counters {counters(result)}")
    if doc["summary"] != "7 difference(s) found." or doc["counters"] != {"differences": 7}:
        failures.append(f"values run summary {doc['summary']} {doc['counters']}")
    if [o["description"] for o in doc["outputs"]] != ["7 differences in 1 sheet"]:
        failures.append(f"values run outputs {doc['outputs']}")
    path = os.path.join(out, "Comparison.xlsx")
    wb = check_output(work, path, second, result, failures, "values", ["Values"])
    if wb is not None:
        lit = highlights(wb["Values"])
        wanted_fill = {"C2": YELLOW, "B3": YELLOW, "C3": YELLOW, "B4": BLUE, "B5": YELLOW, "A7": GREEN}
        if lit != wanted_fill:
            failures.append(f"values run highlights {lit}")
        cell = wb["Values"]["B5"]
        if (cell.number_format != "0.00" or not cell.font.b or not cell.font.i or cell.border.left.style != "thin"
                or cell.border.bottom.style != "thin"):
            failures.append(f"values run: B5 lost its format: {cell.number_format} {cell.font.b} {cell.font.i} "
                            f"{cell.border.left.style}")
        if wb["Values"]["A2"].fill.fill_type == "solid":
            failures.append("values run: an unchanged cell was filled")

    # 2. The same pair weighing formulas and ignoring case and white space.
    out = os.path.join(work, "out-options")
    options = {"pairs": [["Values", "Values"]], "compareFormulas": True, "ignoreCase": True,
               "ignoreWhitespace": True, "outputName": "Options"}
    code, doc = run_compare(exe, work, out, first, second, options)
    if code != 0:
        failures.append(f"options run: {doc}")
        return
    result = doc["result"]
    wanted = [
        ("Values", "D2", "Formula changed", "", "", "=1+2", "=3", ""),
        ("Values", "B3", "Value changed", "1.5", "1", "", "", ""),
        ("Values", "B4", "Type changed", "5", "5", "", "", ""),
        ("Values", "B5", "Value changed", "10", "11", "", "", ""),
        ("Values", "A6", "Removed", "removed-value", "", "", "", ""),
        ("Values", "A7", "Added", "", "new", "", "", ""),
    ]
    if listed(result) != wanted:
        failures.append(f"options run listed {listed(result)}")
    wb = check_output(work, os.path.join(out, "Options.xlsx"), second, result, failures, "options", ["Values"])
    if wb is not None:
        lit = highlights(wb["Values"])
        if lit != {"D2": ORANGE, "B3": YELLOW, "B4": BLUE, "B5": YELLOW, "A7": GREEN}:
            failures.append(f"options run highlights {lit}")

    # 3. By key column 1: reordered, inserted, deleted rows and a repeated key.
    out = os.path.join(work, "out-keyed")
    code, doc = run_compare(exe, work, out, first, second, {"pairs": [["Keyed", "Keyed"]], "keyColumns": [1]})
    if code != 0:
        failures.append(f"keyed run: {doc}")
        return
    result = doc["result"]
    wanted = [
        ("Keyed", "B6", "Value changed", "4", "40", "", "", "D"),
        ("Keyed", "A6", "Removed", "B", "", "", "", "B"),
        ("Keyed", "B6", "Removed", "5", "", "", "", "B"),
        ("Keyed", "A4", "Added", "", "E", "", "", "E"),
        ("Keyed", "B4", "Added", "", "9", "", "", "E"),
    ]
    if listed(result) != wanted:
        failures.append(f"keyed run listed {listed(result)}")
    if counters(result) != [("Keyed", "Keyed", 1, 0, 0, 0, 0, 1, 1, 1)]:
        failures.append(f"keyed run counters {counters(result)}")
    notes = [(n["severity"], n["file"], n.get("sheet"), n["message"]) for n in result["notes"]]
    if notes != [("warning", "first.xlsx", "Keyed",
                  "1 row(s) share a key with an earlier row; duplicates were matched in order.")]:
        failures.append(f"keyed run notes {notes}")
    if doc["summary"] != "3 difference(s) found.":
        failures.append(f"keyed run summary {doc['summary']}")
    wb = check_output(work, os.path.join(out, "Comparison.xlsx"), second, result, failures, "keyed", ["Keyed"])
    if wb is not None and highlights(wb["Keyed"]) != {"B6": YELLOW, "A4": GREEN, "B4": GREEN}:
        failures.append(f"keyed run highlights {highlights(wb['Keyed'])}")

    # 4. Sheets paired by name, one on each side only; the output name taken gets " (2)".
    out = os.path.join(work, "out-keyed")
    code, doc = run_compare(exe, work, out, first, second)
    if code != 0:
        failures.append(f"by-name run: {doc}")
        return
    result = doc["result"]
    if result["onlyInA"] != ["OnlyFirst"] or result["onlyInB"] != ["OnlyNew"]:
        failures.append(f"by-name run sheets only on one side {result['onlyInA']} {result['onlyInB']}")
    if [(s["nameA"], s["nameB"]) for s in result["sheets"]] != [("Values", "Values"), ("Keyed", "Keyed")]:
        failures.append(f"by-name run pairs {result['sheets']}")
    if os.path.basename(doc["outputs"][0]["path"]) != "Comparison (2).xlsx":
        failures.append(f"by-name run wrote {doc['outputs']}")
    if doc["outputs"][0]["description"] != "%d differences in 2 sheets" % result["differenceCount"]:
        failures.append(f"by-name run description {doc['outputs'][0]['description']}")
    check_output(work, doc["outputs"][0]["path"], second, result, failures, "by-name", ["Values", "Keyed"])


def check_copied_names(exe, work, failures):
    """A second workbook with a sheet named summary, and explicit pairs sharing a second sheet."""
    import openpyxl

    first, second = os.path.join(work, "first.xlsx"), os.path.join(work, "second.xlsx")
    named_a, named_b = os.path.join(work, "named-a.xlsx"), os.path.join(work, "named-b.xlsx")
    for path, value in ((named_a, 1), (named_b, 2)):
        wb = openpyxl.Workbook()
        wb.active.title = "Data"
        wb.active["A1"] = "=summary!A1"
        wb.create_sheet("summary")["A1"] = value
        wb.save(path)
    out = os.path.join(work, "out-named")
    code, doc = run_compare(exe, work, out, named_a, named_b)
    if code != 0:
        failures.append(f"summary-named run: {doc}")
    elif harness.outside_readers():
        wb = openpyxl.load_workbook(doc["outputs"][0]["path"])
        if wb.sheetnames != ["Summary", "Differences", "Data", "summary (2)"]:
            failures.append(f"summary-named run sheets {wb.sheetnames}")
        elif wb["Data"]["A1"].value != "='summary (2)'!A1":
            failures.append(f"summary-named run: the formula reads {wb['Data']['A1'].value}")
        elif highlights(wb["summary (2)"]) != {"A1": YELLOW}:
            failures.append(f"summary-named run highlights {highlights(wb['summary (2)'])}")

    # A sheet of the second workbook that is not compared is not copied; formulas reading it or its
    # table keep their last values.
    lone_a, lone_b = os.path.join(work, "lone-a.xlsx"), os.path.join(work, "lone-b.xlsx")
    from openpyxl.worksheet.table import Table
    for path in (lone_a, lone_b):
        wb = openpyxl.Workbook()
        wb.active.title = "Data"
        wb.active["A2"] = 5
        if path == lone_b:
            wb.active["A1"] = "=Other!A1"
            wb.active["B1"] = "=SUM(OtherTable[h])"
            other = wb.create_sheet("Other")
            other["A1"], other["A3"], other["A4"] = 3, "h", 1
            other.add_table(Table(displayName="OtherTable", ref="A3:A4"))
        wb.save(path)
    out = os.path.join(work, "out-lone")
    code, doc = run_compare(exe, work, out, lone_a, lone_b)
    if code != 0:
        failures.append(f"lone-sheet run: {doc}")
    else:
        if harness.outside_readers():
            wb = openpyxl.load_workbook(doc["outputs"][0]["path"])
            formulas = [c.value for c in wb["Data"][1] if isinstance(c.value, str) and c.value.startswith("=")]
            if wb.sheetnames != ["Summary", "Differences", "Data"] or formulas or wb["Data"].tables:
                failures.append(f"lone-sheet run: sheets {wb.sheetnames}, formulas {formulas}")
        if not any(n["severity"] == "converted" and n.get("sheet") == "Data" and n["message"].startswith("2 formulas")
                   for n in doc["notes"]):
            failures.append(f"lone-sheet run notes {doc['notes']}")

    out = os.path.join(work, "out-shared")
    code, doc = run_compare(exe, work, out, first, second, {"pairs": [["Values", "Values"], ["Keyed", "Values"]]})
    if code != 0:
        failures.append(f"shared-second run: {doc}")
        return
    result = doc["result"]
    first_count = result["sheets"][0]["valueChanged"] + result["sheets"][0]["typeChanged"] + \
        result["sheets"][0]["added"] + result["sheets"][0]["removed"]
    colour = {"Value changed": YELLOW, "Formula changed": ORANGE, "Type changed": BLUE, "Added": GREEN}
    wanted = []
    for part in (result["differences"][:first_count], result["differences"][first_count:]):
        wanted.append({d["cell"]: colour[d["kind"]] for d in part if d["kind"] in colour})
    wb = check_output(work, doc["outputs"][0]["path"], second, result, failures, "shared",
                      ["Values", "Values (2)"])
    if wb is not None:
        got = [highlights(wb["Values"]), highlights(wb["Values (2)"])]
        if got != wanted or got[0] == got[1]:
            failures.append(f"shared-second run highlights {got}, wanted {wanted}")


def check_dates(exe, work, failures):
    first, second = os.path.join(work, "dates1904.xlsx"), os.path.join(work, "dates1900.xlsx")
    date_pair(first, second)
    out = os.path.join(work, "out-dates")
    code, doc = run_compare(exe, work, out, first, second)
    if code != 0:
        failures.append(f"dates run: {doc}")
        return
    result = doc["result"]
    if listed(result) != [("Dates", "A2", "Value changed", "2024-01-01", "2024-01-02", "", "", "")]:
        failures.append(f"dates run listed {listed(result)}")
    if doc["outputs"][0]["description"] != "1 difference in 1 sheet" or doc["summary"] != "1 difference(s) found.":
        failures.append(f"dates run: {doc['outputs'][0]['description']!r}, {doc['summary']!r}")
    notes = [(n["severity"], n["file"], n["message"]) for n in result["notes"]]
    if notes != [("warning", "dates1900.xlsx", "The two files use different date systems (1900 and 1904). Dates in "
                  "the first file were moved by 1,462 days before comparing, so equal dates show as equal.")]:
        failures.append(f"dates run notes {notes}")
    wb = check_output(work, os.path.join(out, "Comparison.xlsx"), second, result, failures, "dates", ["Dates"])
    if wb is not None and highlights(wb["Dates"]) != {"A2": YELLOW}:
        failures.append(f"dates run highlights {highlights(wb['Dates'])}")


def check_identical(exe, work, corpus, failures, remarks):
    first = os.path.join(work, "first.xlsx")
    books = [(first, first)]
    for name in CORPUS_SELF:
        path = os.path.join(corpus, "xlsx", name)
        if os.path.exists(path):
            books.append((path, path))
        else:
            remarks.append(f"corpus workbook {name} is absent")
    for k, (a, b) in enumerate(books):
        out = os.path.join(work, "out-same-%d" % k)
        code, doc = run_compare(exe, work, out, a, b)
        if code != 0:
            failures.append(f"identical {os.path.basename(a)}: {doc}")
            continue
        result = doc["result"]
        zero = all(all(s[k] == 0 for k in ("valueChanged", "formulaChanged", "typeChanged", "added", "removed",
                                            "rowsOnlyInA", "rowsOnlyInB")) for s in result["sheets"])
        if (doc["summary"] != "No differences found." or result["differences"] or not zero
                or doc["counters"] != {"differences": 0}):
            failures.append(f"identical {os.path.basename(a)}: {doc['summary']} {listed(result)[:5]}")
        name = os.path.basename(a)
        if name in CORPUS_NOTES:
            wanted = {"severity": CORPUS_NOTES[name][0], "file": name, "message": CORPUS_NOTES[name][1]}
            if wanted not in doc["notes"]:
                failures.append(f"identical {name}: no note {wanted['message']!r} in {doc['notes']}")
        if not doc["outputs"][0]["path"].endswith("/Comparison.xlsx"):
            failures.append(f"identical {name}: wrote {doc['outputs'][0]['path']}")
        n = len(result["sheets"])
        if doc["outputs"][0]["description"] != "0 differences in %d sheet%s" % (n, "" if n == 1 else "s"):
            failures.append(f"identical {os.path.basename(a)}: {doc['outputs'][0]['description']}")
        if k == 0:
            # The Differences sheet holds its header alone, the filter over A1:H1.
            check_output(work, doc["outputs"][0]["path"], b, result, failures, "identical",
                         ["Values", "Keyed", "OnlyFirst"])
            continue
        if not harness.outside_readers():
            continue
        if subprocess.run(["unzip", "-tq", doc["outputs"][0]["path"]], capture_output=True).returncode != 0:
            failures.append(f"identical {os.path.basename(a)}: unzip -t fails")
        verdict, why = harness.validate(doc["outputs"][0]["path"])
        before, _ = harness.validate(b) if verdict is not None and not verdict.get("ok") else (None, None)
        if verdict is None:
            failures.append(f"identical {os.path.basename(a)}: {why}")
        elif before is not None and before.get("ok") and not verdict.get("ok"):
            failures.append(f"identical {os.path.basename(a)}: validator {verdict['errors'][:3]}")


def check_preview(exe, work, failures):
    path = os.path.join(work, "long.xlsx")
    long_book(path, 25000)
    code, doc = probe(exe, work, ["preview", "compare", "--rows", "20000", path, path])
    if code != 0:
        failures.append(f"preview: {doc}")
        return
    if doc.get("sampledRows") != 20000:
        failures.append(f"preview sampledRows {doc.get('sampledRows')}")
    notes = [(n["severity"], n["file"], n.get("sheet"), n["message"]) for n in doc["notes"]]
    wanted = [("info", "Preview", None, "Based on the first 20,000 rows of each sheet. Rows past that point are not "
               "compared here, so with key columns a row can show as missing only because it lies beyond the "
               "sample; the run compares every row.")]
    if notes != wanted:
        failures.append(f"preview notes {notes}")
    if doc["differences"] or doc["differenceCount"] != 0:
        failures.append(f"preview found differences {doc['differences'][:3]}")
    code, doc = probe(exe, work, ["preview", "compare", "--rows", "30000", path, path])
    if code != 0 or doc.get("sampledRows") is not None or doc["notes"]:
        failures.append(f"a preview reading every row: {doc}")


def left_in(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(os.listdir(folder))


def check_refusals(exe, work, corpus, failures):
    first, second = os.path.join(work, "first.xlsx"), os.path.join(work, "second.xlsx")
    other = os.path.join(work, "other.xlsx")
    import openpyxl

    wb = openpyxl.Workbook()
    wb.active.title = "Elsewhere"
    wb.save(other)
    cases = [
        ("a misspelt sheet", first, second, {"pairs": [["Values", "Valeus"]]}, (),
         "The sheet Values or Valeus does not exist."),
        ("an empty list of pairs", first, second, {"pairs": []}, (),
         "The two workbooks have no sheet name in common. Choose the sheets to compare."),
        ("no sheet name in common", first, other, None, (),
         "The two workbooks have no sheet name in common. Choose the sheets to compare."),
    ]
    legacy = os.path.join(corpus, "bad", "calamine__date.xls")
    encrypted = os.path.join(corpus, "bad", "excelize__encryptAES.xlsx")
    if os.path.exists(legacy):
        cases.append(("a legacy file", first, legacy, None, (),
                      "calamine__date.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it "
                      "again."))
    if os.path.exists(encrypted):
        cases.append(("an encrypted file", encrypted, second, None, (),
                      "excelize__encryptAES.xlsx is password protected. Remove the password in Excel and save a copy, "
                      "then add it again."))
    huge = os.path.join(work, "huge.xlsx")
    huge_book(huge, 10_000_001)
    cases.append(("more cells than the limit", huge, huge, None, (),
                  "The sheet Big has more than 10000000 cells; it is too large for this operation. Split it into "
                  "smaller sheets or files first."))
    for k, (what, a, b, options, extra, message) in enumerate(cases):
        out = os.path.join(work, "refused-%d" % k)
        code, doc = run_compare(exe, work, out, a, b, options, extra)
        if code != 1 or doc.get("error") != message:
            failures.append(f"{what}: exit {code}, {doc.get('error', doc.get('summary'))!r}, wanted {message!r}")
        if left_in(out):
            failures.append(f"{what}: left {left_in(out)}")
    # A cancel at every poll of the run, from the first on, until the run gets past its last one.
    for calls in range(1, 200):
        out = os.path.join(work, "cancelled-%d" % calls)
        code, doc = run_compare(exe, work, out, first, second, None, ("--cancel-after", str(calls)))
        if code == 0:
            if calls < 5:
                failures.append(f"a run polled for cancel only {calls - 1} times")
            break
        if doc.get("error") != "Cancelled.":
            failures.append(f"cancelled at poll {calls}: {doc}")
        if left_in(out):
            failures.append(f"cancelled at poll {calls}: left {left_in(out)}")
    else:
        failures.append("a run never got past its cancel polls")
    code, doc = probe(exe, work, ["preview", "compare", "--rows", "20000", first, os.path.join(work, "missing.xlsx")])
    if code != 1 or "missing.xlsx" not in doc.get("error", ""):
        failures.append(f"a missing second file in the preview: {doc}")


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", *harness.checked_by("soffice", "validator", "unzip"))
    if status is not None:
        return status
    work = harness.work_folder(args, "compare")
    failures, remarks = [], []
    check_edited(args.probe, work, failures)
    check_copied_names(args.probe, work, failures)
    check_dates(args.probe, work, failures)
    check_identical(args.probe, work, args.corpus, failures, remarks)
    check_preview(args.probe, work, failures)
    check_refusals(args.probe, work, args.corpus, failures)
    return harness.finish(failures, work, "compare: every difference found, listed and highlighted as made", remarks)


if __name__ == "__main__":
    sys.exit(main())
