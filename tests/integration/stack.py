"""engine-probe run|preview stack against openpyxl, LibreOffice and the schema validator.

Workbooks written here by openpyxl and by LibreOffice put their headers on different rows under
title rows (one of them merged), their columns in different orders, with extra, missing and
unnamed columns, dates, formatted numbers and formulas. They are stacked into one sheet, and the
stacked sheet must hold exactly the union of the header columns in first-seen order (plus the
source file and sheet columns the options ask for) and every data row of every chosen sheet once,
in input and row order, each value under the column of its header, with the source's number
format; its formulas must compute in LibreOffice what the sources' formulas computed; it must pass
the schema validator and open in LibreOffice. The preview must name the same columns and row
counts. Text, legacy, encrypted and damaged inputs are skipped with their reasons; only text files
end the run with "Nothing could be stacked."; a cancelled run and a run past the sheet's row limit
leave nothing behind; a run of exactly the largest number of rows writes a sound sheet.
"""
import csv
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

from support import harness

TIMEOUT = 600

# Makes LibreOffice recalculate every formula when it loads a file, so the stacked formulas are
# computed afresh (openpyxl writes formulas without results).
RECALC_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"

MAX_ROWS = 1048576



def probe(exe, work, args):
    return harness.probe_json(exe, work, args, TIMEOUT)


def run_stack(exe, work, out, inputs, options=None, extra=()):
    args = ["run", "stack", "--out", out] + list(extra)
    if options is not None:
        args += ["--options", json.dumps(options)]
    return probe(exe, work, args + list(inputs))


def preview_stack(exe, work, inputs, options=None):
    args = ["preview", "stack", "--rows", "20000"]
    if options is not None:
        args += ["--options", json.dumps(options)]
    return probe(exe, work, args + list(inputs))


# ---------------------------------------------------------------------------------------------
# Inputs: each sheet is described by (title rows, header row number, header texts, data rows),
# where a data row maps header text -> (value, number format) and a formula is ("=...", expected).


def north_workbook(path):
    """openpyxl: Jan has a merged title row, a blank row and its header on row 3 with a merged cell,
    a column with data but no header (F); Feb has its header on row 1 in another order with an extra Notes
    column; Hidden is hidden."""
    import openpyxl

    wb = openpyxl.Workbook()
    jan = wb.active
    jan.title = "Jan"
    jan["A1"] = "North region - January"
    jan.merge_cells("A1:D1")
    for col, text in enumerate(["Date", "Region", "Amount", "Units"], start=1):
        jan.cell(row=3, column=col, value=text)
    # A merged header cell over a column without data: in the stacked sheet it would cover one cell,
    # so it goes, like the merged title above the header.
    jan.merge_cells("D3:E3")
    rows = []
    for i in range(6):
        r = 4 + i
        date = datetime.datetime(2024, 1, 3 + i)
        amount = 1000.5 + i * 12.25
        jan.cell(row=r, column=1, value=date).number_format = "yyyy-mm-dd"
        jan.cell(row=r, column=2, value="North")
        jan.cell(row=r, column=3, value=amount).number_format = "#,##0.00"
        jan.cell(row=r, column=4, value=f"=C{r}*2").number_format = "0.0"
        jan.cell(row=r, column=6, value=f"n{i}")
        rows.append({"Date": (date, "yyyy-mm-dd"), "Region": ("North", "General"), "Amount": (amount, "#,##0.00"),
                     "Units": ("=", amount * 2, "0.0"), "Column F": (f"n{i}", "General")})
    # A merged pair of cells in the data: the range moves with its rows.
    jan.merge_cells("B8:B9")
    rows[5]["Region"] = (None, "General")
    feb = wb.create_sheet("Feb")
    feb.append(["AMOUNT", " date", "Region", "Notes"])
    feb_rows = []
    for i in range(4):
        date = datetime.datetime(2024, 2, 1 + i)
        feb.append([2000 + i, date, "north", f"feb {i}"])
        r = feb.max_row
        feb.cell(row=r, column=1).number_format = "0"
        feb.cell(row=r, column=2).number_format = "d mmm yyyy"
        feb_rows.append({"Amount": (2000 + i, "0"), "Date": (date, "d mmm yyyy"), "Region": ("north", "General"),
                         "Notes": (f"feb {i}", "General")})
    hidden = wb.create_sheet("Hidden")
    hidden.append(["Date", "Secret"])
    hidden.append([1, 2])
    hidden.sheet_state = "hidden"
    wb.save(path)
    return [("Jan", 3, ["Date", "Region", "Amount", "Units", "Column F"], rows),
            ("Feb", 1, ["AMOUNT", "date", "Region", "Notes"], feb_rows)]


def south_workbook(work, path):
    """Written by LibreOffice: a title row, the header on row 2 with Units, Amount, Date and Region
    (no Notes), formulas and formatted numbers."""
    import openpyxl

    draft_dir = os.path.join(work, "draft")
    os.makedirs(draft_dir, exist_ok=True)
    draft = os.path.join(draft_dir, "south.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "South"
    ws["A1"] = "South"
    ws.append(["Units", "Amount", "Date", "Region"])
    for i in range(5):
        r = 3 + i
        ws.cell(row=r, column=1, value=f"=B{r}+1").number_format = "0.00"
        ws.cell(row=r, column=2, value=300.125 + i).number_format = "0.000"
        ws.cell(row=r, column=3, value=datetime.datetime(2024, 3, 10 + i)).number_format = "yyyy-mm-dd"
        ws.cell(row=r, column=4, value="South")
    wb.save(draft)
    out_dir = os.path.join(work, "lo-written")
    run = harness.libreoffice(work, "xlsx:Calc MS Excel 2007 XML", out_dir, [draft], TIMEOUT)
    written = os.path.join(out_dir, "south.xlsx")
    if run.returncode != 0 or not os.path.exists(written):
        raise RuntimeError(f"LibreOffice did not write the workbook: {run.stderr[-300:]!r}")
    shutil.copy(written, path)
    # What LibreOffice wrote (its own spelling of the formats) is what the stack must keep.
    ws = openpyxl.load_workbook(path)["South"]
    rows = []
    for r in range(3, 8):
        units, amount, date, region = (ws.cell(row=r, column=c) for c in range(1, 5))
        if not (isinstance(units.value, str) and units.value.startswith("=")):
            raise RuntimeError(f"LibreOffice wrote {units.value!r} for a formula")
        rows.append({"Units": ("=", amount.value + 1, units.number_format),
                     "Amount": (amount.value, amount.number_format), "Date": (date.value, date.number_format),
                     "Region": (region.value, region.number_format)})
    return [("South", 2, ["Units", "Amount", "Date", "Region"], rows)]


def expected_table(sources):
    """The union of the header texts (matched trimmed, spaces collapsed, lower-cased) in first-seen
    order, and the data rows, each as {union index: cell}."""
    keys, names, rows = [], [], []
    for file, (sheet, header_row, headers, data) in sources:
        mapping = {}
        for text in headers:
            key = " ".join(text.split()).lower()
            if key not in keys:
                keys.append(key)
                names.append(" ".join(text.split()))
            mapping[" ".join(text.split()).lower()] = keys.index(key)
        for row in data:
            out = {}
            for text, cell in row.items():
                out[mapping[" ".join(text.split()).lower()]] = cell
            rows.append((file, sheet, out))
    return names, rows


def same_value(got, want):
    if isinstance(want, datetime.datetime):
        return isinstance(got, datetime.datetime) and abs((got - want).total_seconds()) < 0.001
    if isinstance(want, (int, float)) and not isinstance(want, bool):
        return isinstance(got, (int, float)) and abs(got - want) < 1e-9 * max(1.0, abs(want))
    return got == want


def check_stacked(failures, path, names, rows, source_columns):
    import openpyxl

    wb = openpyxl.load_workbook(path)
    if wb.sheetnames != ["Stacked"]:
        failures.append(f"sheets {wb.sheetnames}")
        return
    ws = wb["Stacked"]
    header = [c.value for c in ws[1]]
    want_header = names + source_columns
    if header != want_header:
        failures.append(f"header {header} != {want_header}")
    if ws.max_row != len(rows) + 1:
        failures.append(f"{ws.max_row - 1} data rows, expected {len(rows)}")
    if ws.max_column != len(want_header):
        failures.append(f"{ws.max_column} columns, expected {len(want_header)}")
    for i, (file, sheet, cells) in enumerate(rows):
        r = i + 2
        for index in range(len(names)):
            cell = ws.cell(row=r, column=index + 1)
            want = cells.get(index)
            if want is None:
                if cell.value is not None:
                    failures.append(f"{cell.coordinate} holds {cell.value!r}, expected nothing")
                continue
            if want[0] == "=":
                if not isinstance(cell.value, str) or not cell.value.startswith("="):
                    failures.append(f"{cell.coordinate} holds {cell.value!r}, expected a formula")
                fmt = want[2]
            else:
                if not same_value(cell.value, want[0]):
                    failures.append(f"{cell.coordinate} holds {cell.value!r}, expected {want[0]!r}")
                fmt = want[1]
            if cell.number_format != fmt:
                failures.append(f"{cell.coordinate} has format {cell.number_format!r}, expected {fmt!r}")
        tail = [ws.cell(row=r, column=len(names) + k + 1).value for k in range(len(source_columns))]
        want_tail = [file, sheet][:len(source_columns)] if source_columns == ["Source file", "Source sheet"] else []
        if source_columns and tail != want_tail:
            failures.append(f"row {r} source cells {tail} != {want_tail}")
    return ws


def check_formulas_in_libreoffice(failures, work, path, names, rows):
    """LibreOffice recalculates the stacked formulas; each must give what its source's gave."""
    outdir = os.path.join(work, "lo-csv")
    run = harness.libreoffice(work, CSV_FILTER, outdir, [path], TIMEOUT, settings=RECALC_PROFILE)
    # The filter writes each sheet as "<name>-<sheet>.csv".
    produced = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + "-Stacked.csv")
    if run.returncode != 0 or not os.path.exists(produced):
        failures.append(f"LibreOffice could not open {os.path.basename(path)}: {run.stderr[-300:]!r}")
        return
    with open(produced, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    checked = 0
    for i, (_, _, cells) in enumerate(rows):
        for index, want in cells.items():
            if want is None or want[0] != "=":
                continue
            checked += 1
            try:
                got = float(table[i + 1][index])
            except (IndexError, ValueError):
                failures.append(f"LibreOffice gave no number at row {i + 2} column {index + 1}")
                continue
            if abs(got - want[1]) > 1e-6:
                failures.append(f"formula at row {i + 2} column {index + 1} computes {got}, expected {want[1]}")
    if checked == 0:
        failures.append("no formula was checked")


def check_package(failures, path):
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
            if bad:
                failures.append(f"{os.path.basename(path)}: damaged entry {bad}")
    except zipfile.BadZipFile as e:
        failures.append(f"{os.path.basename(path)}: {e}")
        return
    verdict, why = harness.validate(path)
    if verdict is None:
        failures.append(f"{os.path.basename(path)}: {why}")
    elif not verdict["ok"]:
        failures.append(f"{os.path.basename(path)} fails the schema validator: {json.dumps(verdict['errors'])[:800]}")


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


# ---------------------------------------------------------------------------------------------
# Sheets of a chosen number of rows, written straight as XML (openpyxl is far too slow for them).


def raw_workbook(path, sheets):
    """sheets: (name, row count including the header row on row 1)."""
    ct = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>']
    sheet_tags, rels = [], []
    for i, (name, _) in enumerate(sheets, start=1):
        ct.append(f'<Override PartName="/xl/worksheets/sheet{i}.xml" '
                  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>')
        sheet_tags.append(f'<sheet name="{name}" sheetId="{i}" r:id="rId{i}"/>')
        rels.append(f'<Relationship Id="rId{i}" '
                    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                    f'Target="worksheets/sheet{i}.xml"/>')
    ct.append("</Types>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml", "".join(ct))
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
                   'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook '
                   'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   + "".join(sheet_tags) + "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + "".join(rels)
                   + "</Relationships>")
        for i, (name, count) in enumerate(sheets, start=1):
            with z.open(f"xl/worksheets/sheet{i}.xml", "w") as f:
                f.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet '
                        b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                        + f'<dimension ref="A1:A{count}"/>'.encode() + b'<sheetData>'
                        b'<row r="1"><c r="A1" t="inlineStr"><is><t>n</t></is></c></row>')
                chunk = []
                for r in range(2, count + 1):
                    chunk.append(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>')
                    if len(chunk) == 50000:
                        f.write("".join(chunk).encode())
                        chunk = []
                f.write("".join(chunk).encode() + b"</sheetData></worksheet>")


def check_row_limit(failures, exe, work):
    over = os.path.join(work, "over.xlsx")
    raw_workbook(over, [("A", 524289), ("B", 524289)])  # 1,048,576 data rows
    out = os.path.join(work, "out-over")
    code, doc = run_stack(exe, work, out, [over])
    want = ("These sheets add up to 1,048,576 data rows and Excel's limit is 1,048,576 rows in one sheet. Nothing "
            "was written. Stack the files in smaller groups, or use Split first.")
    if code != 1 or doc.get("error") != want:
        failures.append(f"over the row limit: exit {code}, {str(doc)[:300]}")
    if files_in(out):
        failures.append(f"over the row limit left {files_in(out)}")

    full = os.path.join(work, "full.xlsx")
    raw_workbook(full, [("A", 524289), ("B", 524288)])  # 1,048,575 data rows: the header fills the sheet
    out = os.path.join(work, "out-full")
    code, doc = run_stack(exe, work, out, [full], {"addSourceSheet": False})
    if code != 0:
        failures.append(f"at the row limit: exit {code}, {str(doc)[:300]}")
        return
    path = doc["outputs"][0]["path"]
    if doc["counters"].get("rows") != MAX_ROWS - 1:
        failures.append(f"at the row limit: {doc['counters']}")
    with zipfile.ZipFile(path) as z:
        if z.testzip():
            failures.append("at the row limit: damaged entry")
        with z.open("xl/worksheets/sheet1.xml") as f:
            data = f.read()
    rows = re.findall(rb'<row r="(\d+)"', data)
    numbers = [int(x) for x in rows]
    if numbers != list(range(1, MAX_ROWS + 1)):
        failures.append(f"at the row limit: {len(numbers)} rows, last {numbers[-1] if numbers else None}")
    if b'<autoFilter ref="A1:B1048576"/>' not in data:
        failures.append("at the row limit: no filter over A1:B1048576")
    try:
        import io
        import xml.etree.ElementTree as ET
        for _, element in ET.iterparse(io.BytesIO(data)):
            element.clear()
    except ET.ParseError as e:
        failures.append(f"at the row limit: the sheet is not well-formed XML: {e}")
    # The last data row is the second sheet's last row.
    if not re.search(rb'<row r="1048576"><c r="A1048576"[^>]*><v>524288</v></c>', data):
        failures.append("at the row limit: the last row does not hold the second sheet's last value")


# ---------------------------------------------------------------------------------------------


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", "soffice", "validator")
    if status is not None:
        return status
    work = harness.work_folder(args, "stack")
    failures, remarks = [], []

    north = os.path.join(work, "north.xlsx")
    south = os.path.join(work, "south.xlsx")
    north_sheets = north_workbook(north)
    south_sheets = south_workbook(work, south)
    sources = [("north.xlsx", s) for s in north_sheets] + [("south.xlsx", s) for s in south_sheets]
    names, rows = expected_table(sources)

    # The union and every row, with both source columns after the data.
    out = os.path.join(work, "out")
    code, doc = run_stack(args.probe, work, out, [north, south])
    if code != 0:
        failures.append(f"stack: exit {code}: {str(doc)[:400]}")
    else:
        path = doc["outputs"][0]["path"]
        check_stacked(failures, path, names, rows, ["Source file", "Source sheet"])
        check_formulas_in_libreoffice(failures, work, path, names, rows)
        check_package(failures, path)
        import openpyxl

        merged = {str(r) for r in openpyxl.load_workbook(path)["Stacked"].merged_cells.ranges}
        # Jan's B8:B9 holds its data rows 5 and 6: output rows 6 and 7.
        if merged != {"B6:B7"}:
            failures.append(f"merged ranges {sorted(merged)}, expected B6:B7 only")
        if doc["counters"] != {"files": 2, "rows": len(rows), "sheets": 3}:
            failures.append(f"counters {doc['counters']}")
        notes = {(n["severity"], n["file"], n.get("sheet"), n["message"]) for n in doc["notes"]}
        for note in [("info", "north.xlsx", "Jan", 'Column F has data but no header, so it was named "Column <letter>".'),
                     ("dropped", "north.xlsx", "Jan", "The 2 rows above the header (for example a title) were not copied."),
                     ("dropped", "south.xlsx", "South", "The 1 row above the header (for example a title) was not copied."),
                     ("info", "south.xlsx", "South", "Columns missing in south.xlsx: Column F, Notes"),
                     ("dropped", "north.xlsx", "Jan", "2 merged range(s) no longer exist.")]:
            if note not in notes:
                failures.append(f"note missing: {note}; notes: {doc['notes']}")

        # The preview names the same columns and the rows the run wrote per sheet.
        pcode, preview = preview_stack(args.probe, work, [north, south])
        if pcode != 0:
            failures.append(f"preview: exit {pcode}: {str(preview)[:300]}")
        else:
            if preview["columns"] != names:
                failures.append(f"preview columns {preview['columns']} != {names}")
            written = {}
            for file, sheet, _ in rows:
                written[(file, sheet)] = written.get((file, sheet), 0) + 1
            previewed = {(s["file"], s["sheet"]): s["rows"] for s in preview["sources"]}
            if previewed != written:
                failures.append(f"preview rows {previewed} != written {written}")

    # Source columns first, one of them, another sheet name.
    out2 = os.path.join(work, "out2")
    code, doc = run_stack(args.probe, work, out2, [north, south],
                          {"sourceColumnsFirst": True, "addSourceSheet": False, "sheetName": "All",
                           "outputName": "Merged", "exclude": [["north.xlsx", "Feb"]]})
    if code != 0:
        failures.append(f"stack, source column first: exit {code}: {str(doc)[:300]}")
    else:
        import openpyxl

        path = doc["outputs"][0]["path"]
        if os.path.basename(path) != "Merged.xlsx":
            failures.append(f"output named {path}")
        ws = openpyxl.load_workbook(path)["All"]
        header = [c.value for c in ws[1]]
        want = ["Source file", "Date", "Region", "Amount", "Units", "Column F"]
        if header != want:
            failures.append(f"source column first: header {header} != {want}")
        files = [ws.cell(row=r, column=1).value for r in range(2, ws.max_row + 1)]
        if files != ["north.xlsx"] * 6 + ["south.xlsx"] * 5:
            failures.append(f"source column first: files {files}")
        check_package(failures, path)

    # Bad inputs: skipped with their reasons, the rest stacked.
    notes_csv = os.path.join(work, "list.csv")
    with open(notes_csv, "w") as f:
        f.write("a,b\n1,2\n")
    damaged = os.path.join(work, "damaged.xlsx")
    with open(north, "rb") as f:
        data = f.read()
    with open(damaged, "wb") as f:
        f.write(data[: len(data) // 2])
    bad_inputs = [notes_csv, damaged]
    corpus_bad = {"legacy": "calamine__date.xls", "encrypted": "excelize__encryptAES.xlsx"}
    for kind, name in corpus_bad.items():
        path = os.path.join(args.corpus, "bad", name)
        if os.path.exists(path):
            bad_inputs.append(path)
        else:
            remarks.append(f"corpus file {name} ({kind}) is absent: not checked")
    out3 = os.path.join(work, "out3")
    code, doc = run_stack(args.probe, work, out3, bad_inputs + [south])
    if code != 0:
        failures.append(f"bad inputs: exit {code}: {str(doc)[:300]}")
    else:
        skipped = [s["file"] for s in doc["skipped"]]
        if skipped != [os.path.basename(p) for p in bad_inputs]:
            failures.append(f"skipped {skipped}")
        reasons = {s["file"]: s["reason"] for s in doc["skipped"]}
        want_csv = ("list.csv is a text file. Stack works on workbooks: convert it to .xlsx first (Convert tool, "
                    "CSV to XLSX), then stack the results.")
        if reasons.get("list.csv") != want_csv:
            failures.append(f"text file reason {reasons.get('list.csv')!r}")
        if doc["counters"].get("rows") != 5:
            failures.append(f"bad inputs: counters {doc['counters']}")

    code, doc = run_stack(args.probe, work, os.path.join(work, "out4"), [notes_csv])
    want = "Nothing could be stacked. " + want_csv if code == 1 else None
    if code != 1 or doc.get("error") != want:
        failures.append(f"only text files: exit {code}: {doc}")
    if files_in(os.path.join(work, "out4")):
        failures.append(f"only text files left {files_in(os.path.join(work, 'out4'))}")

    # Cancelled in the middle: nothing stays behind.
    for after in (3, 6, 9):
        out5 = os.path.join(work, f"out5-{after}")
        code, doc = run_stack(args.probe, work, out5, [north, south], extra=["--cancel-after", str(after)])
        if code != 1 or doc.get("error") != "Cancelled.":
            failures.append(f"cancel after {after}: exit {code}: {doc}")
        if files_in(out5):
            failures.append(f"cancel after {after} left {files_in(out5)}")

    check_row_limit(failures, args.probe, work)
    return harness.finish(failures, work, "stack: stacked sheets match their sources", remarks)


if __name__ == "__main__":
    sys.exit(main())
