"""engine-probe generate against independent readers.

Generated workbooks must open in openpyxl and in LibreOffice (headless) with exactly the values,
types, sheet names, frozen header, column widths and auto-filter written; `python3 -m zipfile -t`
and `unzip -t` must pass. One small workbook also goes through the Open XML SDK schema validator.
"""
import csv
import datetime
import json
import os
import subprocess
import sys

from support import harness

TIMEOUT = 180

SHEETS = {
    "sheets": [
        {
            "name": "Sales: Q1/Q2",
            "headerRow": True,
            "widths": [14, 20.5, 12, 10],
            "rows": [
                ["Name", "Amount", "Date", "Flag"],
                ["Ärger & <Co>", 1234.5, {"date": 46093}, True],
                ["  spaced  ", -0.001, {"date": 46093.5}, False],
                ["emoji \U0001F600", 1e20, None, None],
                ["", 42, {"date": 61}, "line\nbreak"],
                ["x" * 40000, 0, None, "tab\tinside"],
            ],
        },
        {"name": "sales: q1/q2", "rows": [[1, 2, 3], [], [None, "b"]]},
        {"name": "'History'", "rows": []},
        {"name": "Wide", "headerRow": True, "rows": [["h%d" % i for i in range(30)], list(range(30))]},
    ]
}

EXPECTED_NAMES = ["Sales_ Q1_Q2", "sales_ q1_q2 (2)", "History_", "Wide"]


def serial_to_datetime(serial):
    return datetime.datetime(1899, 12, 30) + datetime.timedelta(days=serial)


def expected_openpyxl(sheet):
    """The values openpyxl should give: texts, numbers, dates as datetimes, booleans as texts."""
    rows = []
    for row in sheet["rows"]:
        out = []
        for cell in row:
            if isinstance(cell, bool):
                out.append("TRUE" if cell else "FALSE")
            elif isinstance(cell, dict):
                out.append(serial_to_datetime(cell["date"]))
            elif isinstance(cell, str):
                out.append(cell[:32767] if cell != "" else "")
            else:
                out.append(cell)
        rows.append(out)
    return rows


def run_probe(exe, outdir, name, doc):
    run = subprocess.run([exe, "generate", outdir, name], input=json.dumps(doc).encode(), capture_output=True,
                         timeout=TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError(f"probe failed: {run.stdout!r} {run.stderr!r}")
    return json.loads(run.stdout)


def check_zip(path, failures):
    t = subprocess.run([sys.executable, "-m", "zipfile", "-t", path], capture_output=True)
    if t.returncode != 0:
        failures.append(f"zipfile -t: {t.stdout!r} {t.stderr!r}")
    u = subprocess.run(["unzip", "-t", path], capture_output=True)
    if u.returncode != 0:
        failures.append(f"unzip -t: {u.stdout[-400:]!r}")


def check_openpyxl(path, failures):
    import openpyxl

    wb = openpyxl.load_workbook(path)
    if wb.sheetnames != EXPECTED_NAMES:
        failures.append(f"openpyxl sheet names {wb.sheetnames}")
        return
    for sheet, ws in zip(SHEETS["sheets"], wb.worksheets):
        want = expected_openpyxl(sheet)
        got = [[c.value for c in row] for row in ws.iter_rows()]
        # openpyxl pads rows to the sheet's width with None and reads "" cells as None.
        width = max([len(r) for r in want] + [0])
        want_padded = [list(r) + [None] * (width - len(r)) for r in want]
        if got != want_padded:
            failures.append(f"openpyxl values of {ws.title}: {str(got)[:300]} != {str(want_padded)[:300]}")
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                if isinstance(cell, dict):
                    fmt = ws.cell(r + 1, c + 1).number_format
                    want_fmt = "yyyy-mm-dd" if cell["date"] == int(cell["date"]) else "yyyy-mm-dd hh:mm:ss"
                    if fmt != want_fmt:
                        failures.append(f"{ws.title} {r + 1},{c + 1}: format {fmt}")
        header = sheet.get("headerRow", False)
        if ws.freeze_panes != ("A2" if header else None):
            failures.append(f"{ws.title}: freeze panes {ws.freeze_panes}")
        ncols = len(sheet["rows"][0]) if sheet["rows"] else 0
        want_filter = f"A1:{openpyxl.utils.get_column_letter(ncols)}{len(sheet['rows'])}" if header else None
        if ws.auto_filter.ref != want_filter:
            failures.append(f"{ws.title}: filter {ws.auto_filter.ref} != {want_filter}")
        for i, w in enumerate(sheet.get("widths", [])):
            dim = ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)]
            if dim.width != w or not dim.customWidth:
                failures.append(f"{ws.title}: width of column {i + 1} {dim.width} != {w}")
        if header and not all(ws.cell(1, c + 1).font.b for c in range(ncols)):
            failures.append(f"{ws.title}: header not bold")
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                got_type = ws.cell(r + 1, c + 1).data_type
                want_type = "n" if isinstance(cell, (int, float)) and not isinstance(cell, bool) else \
                    "d" if isinstance(cell, dict) else "s" if cell not in (None, "") else None
                if want_type and got_type != want_type:
                    failures.append(f"{ws.title} {r + 1},{c + 1}: type {got_type} != {want_type}")


def libreoffice_csv_text(value):
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, dict):
        d = serial_to_datetime(value["date"])
        return d.strftime("%Y-%m-%d") if value["date"] == int(value["date"]) else d.strftime("%Y-%m-%d %H:%M:%S")
    if value is None:
        return ""
    if isinstance(value, str):
        return value[:32767]
    return None  # numbers: compared as numbers


def check_libreoffice(path, work, failures):
    outdir = os.path.join(work, "lo")
    os.makedirs(outdir, exist_ok=True)
    # Every sheet to its own CSV file (UTF-8, comma, double quotes, formatted text as shown).
    flt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    run = harness.libreoffice(work, flt, outdir, [path], TIMEOUT)
    if run.returncode != 0:
        failures.append(f"LibreOffice conversion failed: {run.stderr[-300:]!r}")
        return
    base = os.path.splitext(os.path.basename(path))[0]
    for sheet, name in zip(SHEETS["sheets"], EXPECTED_NAMES):
        csv_path = os.path.join(outdir, f"{base}-{name}.csv")
        if not os.path.exists(csv_path):
            failures.append(f"LibreOffice gave no sheet {name!r}: {sorted(os.listdir(outdir))}")
            continue
        with open(csv_path, newline="", encoding="utf-8") as f:
            got = list(csv.reader(f))
        if got == [[]] or got == [[""]]:
            got = []  # an empty sheet is one empty line
        want = sheet["rows"]
        # LibreOffice leaves out trailing empty rows and pads rows to the used width.
        while want and all(v in (None, "") for v in want[-1]):
            want = want[:-1]
        if len(got) != len(want):
            failures.append(f"LibreOffice {name}: {len(got)} rows, wanted {len(want)}")
            continue
        for r, (grow, wrow) in enumerate(zip(got, want)):
            for c, wv in enumerate(wrow):
                gv = grow[c] if c < len(grow) else ""
                text = libreoffice_csv_text(wv)
                if text is None:
                    try:
                        ok = float(gv) == float(wv)
                    except ValueError:
                        ok = False
                else:
                    ok = gv == text
                if not ok:
                    failures.append(f"LibreOffice {name} {r + 1},{c + 1}: {gv[:60]!r} != {str(wv)[:60]!r}")
    # LibreOffice's own save as xlsx keeps what it understood of the frame.
    run = harness.libreoffice(work, "xlsx", os.path.join(outdir, "x"), [path], TIMEOUT)
    if run.returncode != 0:
        failures.append("LibreOffice xlsx conversion failed")
        return
    import openpyxl

    wb = openpyxl.load_workbook(os.path.join(outdir, "x", os.path.basename(path)))
    if wb.sheetnames != EXPECTED_NAMES:
        failures.append(f"LibreOffice sheet names {wb.sheetnames}")
        return
    for sheet, ws in zip(SHEETS["sheets"], wb.worksheets):
        header = sheet.get("headerRow", False)
        # A headless LibreOffice keeps no view settings, so the frozen pane is checked by openpyxl only.
        ncols = len(sheet["rows"][0]) if sheet["rows"] else 0
        if header:
            want_filter = f"A1:{openpyxl.utils.get_column_letter(ncols)}{len(sheet['rows'])}"
            if ws.auto_filter.ref != want_filter:
                failures.append(f"LibreOffice {ws.title}: filter {ws.auto_filter.ref} != {want_filter}")
        for i, w in enumerate(sheet.get("widths", [])):
            got_w = ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
            if got_w is None or abs(got_w - w) > 0.75:  # LibreOffice rounds widths to its own units
                failures.append(f"LibreOffice {ws.title}: width of column {i + 1} {got_w} != {w}")


def check_validator(exe, work, failures):
    small = {"sheets": [{"name": "Small", "headerRow": True, "widths": [10, 12],
                         "rows": [["a", "b"], [1, {"date": 46093}], ["x", True]]}]}
    doc = run_probe(exe, work, "Small", small)
    result, problem = harness.validate(doc["path"])
    if result is None:
        failures.append(problem)
    elif not result.get("ok"):
        failures.append(f"schema validator: {json.dumps(result.get('errors'))[:1000]}")


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", "soffice", "unzip", "validator")
    if status is not None:
        return status
    work = harness.work_folder(args, "generate-workbook")
    failures = []
    doc = run_probe(args.probe, work, "Generated", SHEETS)
    path = doc["path"]
    names = [s["name"] for s in doc["sheets"]]
    if names != EXPECTED_NAMES:
        failures.append(f"probe sheet names {names}")
    if doc["sheets"][0]["textsCut"] != 1:
        failures.append(f"texts cut {doc['sheets'][0]}")
    check_zip(path, failures)
    check_openpyxl(path, failures)
    check_libreoffice(path, work, failures)
    check_validator(args.probe, work, failures)
    return harness.finish(failures, work, "generated workbooks read back exactly")


if __name__ == "__main__":
    sys.exit(main())
