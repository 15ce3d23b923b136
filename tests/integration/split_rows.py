"""engine-probe run split-rows checked from outside.

Workbooks written here by openpyxl and saved again by LibreOffice (and corpus workbooks with a usable
first sheet) are split by a column and every N rows. openpyxl reads the source and every output: the
outputs together hold every data row exactly once, in source order, each in the file of its group,
each output starting with the source's header rows, with the same values and number formats.
LibreOffice recalculates the outputs: formulas that stayed compute what the source stored, and
refused ones were written as their values with a note. Every output passes the schema validator
with no error the source did not have. Then the group names (case, inner spaces, blanks, names that
cannot be file names, a file already in the folder), the group limit, 150 groups with the number
of open files watched, a 1,000,000-row sheet, and bad input and cancelled runs that must leave
nothing behind.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import zipfile

from support import harness

TIMEOUT = 600

RECALC_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""

# Corpus workbooks whose first sheet has a header row and data rows below it.
CORPUS = ["csvkit__examples_test.xlsx", "frictionless__data_table.xlsx", "closedxml__NoReferencesOnRowsOrCells.xlsx",
          "calamine__nonstandard-xml-ns-prefix.xlsx", "edr__Test_BigFormatted.xlsx"]

REFUSED_NOTE = re.compile(r"formula", re.I)


def probe_env(work):
    env = dict(os.environ)
    env["LC_ALL"] = env["LANG"] = "en_US.UTF-8"
    env["XDG_DATA_HOME"] = os.path.join(work, "xdg")
    return env


def run_probe(exe, work, out, inputs, options, extra=()):
    cmd = [exe, "run", "split-rows", "--out", out, "--options", json.dumps(options)] + list(extra) + list(inputs)
    run = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, env=probe_env(work))
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        doc = {"error": "no JSON (exit %d): %r %r" % (run.returncode, run.stdout[-300:], run.stderr[-300:])}
    return run.returncode, doc


def watched_probe(exe, work, out, inputs, options):
    """Runs the probe while counting its open file descriptors; (exit, doc, most open)."""
    cmd = [exe, "run", "split-rows", "--out", out, "--options", json.dumps(options)] + list(inputs)
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=probe_env(work))
    most = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            try:
                most[0] = max(most[0], len(os.listdir("/proc/%d/fd" % proc.pid)))
            except OSError:
                pass
            time.sleep(0.002)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        stdout, stderr = proc.communicate(timeout=TIMEOUT)
    finally:
        done.set()
        watcher.join()
    try:
        doc = json.loads(stdout)
    except ValueError:
        doc = {"error": "no JSON: %r %r" % (stdout[-300:], stderr[-300:])}
    return proc.returncode, doc, most[0]


# ---------------------------------------------------------------------------------------------
# Inputs


REGIONS = ["North", "north ", "South", " NORTH", None, "(blank)", "East  West", "east west", "a/b", "a:b", "",
           "South", "   "]


def sales_workbook(path):
    """Two header rows; Region (with spellings that meet), Amount (#,##0.00), Day (a date), and
    formulas: one on its own row, one on the row above, one refused (ROW) and one on the other sheet."""
    import datetime

    import openpyxl
    from openpyxl.styles import Font

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Sales report", None, None, None, None, None, None])
    ws.append(["Region", "Amount", "Day", "Double", "Prev", "Row", "Rate"])
    for cell in ws[2]:
        cell.font = Font(bold=True)
    for i in range(40):
        r = i + 3
        region = REGIONS[i % len(REGIONS)]
        ws.append([region, 10.5 * (i + 1), datetime.date(2024, 1, 1) + datetime.timedelta(days=i),
                   "=B%d*2" % r, "=B%d+1" % (r - 1) if i else None, "=ROW()", "=Other!A1*B%d" % r])
        ws.cell(row=r, column=2).number_format = "#,##0.00"
        ws.cell(row=r, column=3).number_format = "yyyy-mm-dd"
    ws.column_dimensions["A"].width = 18
    other = wb.create_sheet("Other")
    other["A1"] = 3
    wb.save(path)


def names_workbook(path, values, header=("Key", "N")):
    import openpyxl

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(list(header))
    for i, value in enumerate(values):
        ws.append([value, i])
    wb.save(path)


def big_workbook(path, rows, groups):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["Group", "Seq"])
    for r in range(rows):
        ws.write_string(r + 1, 0, "g%d" % (r % groups))
        ws.write_number(r + 1, 1, r)
    wb.close()


def wide_workbook(path, rows, groups):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["Group", "Seq"])
    ws.write_string(0, 16383, "last column")
    for r in range(rows):
        ws.write_string(r + 1, 0, "w%d" % (r % groups))
        ws.write_number(r + 1, 1, r)
    wb.close()


# ---------------------------------------------------------------------------------------------
# Checks


def norm_key(value):
    if value is None:
        return ""
    text = value if isinstance(value, str) else str(value)
    return " ".join(text.split()).lower()


def sheet_rows(path, data_only=False):
    """The first worksheet's rows (values and number formats, trailing empty cells dropped) by row number."""
    import openpyxl

    wb = openpyxl.load_workbook(path, data_only=data_only)
    ws = wb.worksheets[0]
    rows = {}
    for row in ws.iter_rows():
        cells = [(c.value, c.number_format) for c in row]
        while cells and cells[-1][0] is None:
            cells.pop()
        if cells:
            rows[row[0].row] = cells
    return rows


def formulas_of(path):
    import openpyxl

    ws = openpyxl.load_workbook(path).worksheets[0]
    return {(c.row, c.column): c.value for row in ws.iter_rows() for c in row
            if isinstance(c.value, str) and c.value.startswith("=")}


def validator_errors(path):
    result, why = harness.validate(path)
    if result is None:
        return None, why
    return {json.dumps(e, sort_keys=True) for e in result.get("errors", [])}, None


def error_kinds(errors):
    """Validator errors without the part and position they name, so that a copy's errors compare."""
    kinds = set()
    for e in errors:
        item = json.loads(e)
        kinds.add(str(item.get("description") or item.get("message") or item)[:200])
    return kinds


def check_split(failures, label, source, doc, header_rows, key_column, every=None):
    """Rows of the source against the outputs: each data row once, in order, in its group's file."""
    if "error" in doc:
        failures.append("%s: the run failed: %s" % (label, doc["error"]))
        return
    if harness.outside_readers():
        check_rows(failures, label, source, doc, header_rows, key_column)
    if every is not None:
        sizes = [int(o["description"].split(" ")[0]) for o in doc["outputs"]]
        if any(s != every for s in sizes[:-1]) or not 0 < sizes[-1] <= every:
            failures.append("%s: every-%d sizes %s" % (label, every, sizes))


def check_rows(failures, label, source, doc, header_rows, key_column):
    """openpyxl's reading of the outputs: each data row once, in order, in its group's file."""
    # Formulas that could not stay are written as their stored values: compare what the cells show.
    src = sheet_rows(source, data_only=True)
    headers = {r: v for r, v in src.items() if r <= header_rows}
    data = [(r, v) for r, v in sorted(src.items()) if r > header_rows]
    seen = []
    keys_by_file = {}
    for out in doc["outputs"]:
        path = out["path"]
        rows = sheet_rows(path, data_only=True)
        numbers = sorted(rows)
        want_headers = [headers[r] for r in sorted(headers)]
        got_headers = [rows[r] for r in numbers[:len(want_headers)]]
        if [[c[0] for c in row] for row in got_headers] != [[c[0] for c in row] for row in want_headers]:
            failures.append("%s: %s does not start with the header rows" % (label, os.path.basename(path)))
        body = [rows[r] for r in numbers[len(want_headers):]]
        want_count = int(out["description"].split(" ")[0])
        if len(body) != want_count:
            failures.append("%s: %s holds %d data rows, its description says %s" %
                            (label, os.path.basename(path), len(body), out["description"]))
        if numbers != list(range(1, len(numbers) + 1)):
            failures.append("%s: %s rows are not numbered from 1 without gaps: %s" %
                            (label, os.path.basename(path), numbers[:20]))
        for row in body:
            seen.append((os.path.basename(path), row))
        if key_column is not None:
            keys_by_file[path] = {norm_key(row[key_column - 1][0] if len(row) >= key_column else None) for row in body}
    # Each source data row matches, in order, the next unused output row holding the same cells.
    pools = {}
    for name, row in seen:
        pools.setdefault(json.dumps([c[0] for c in row], default=str), []).append((name, row))
    used_files = []
    for r, row in data:
        key = json.dumps([c[0] for c in row], default=str)
        if not pools.get(key):
            failures.append("%s: source row %d is in no output" % (label, r))
            continue
        name, out_row = pools[key].pop(0)
        used_files.append(name)
        if [c[1] for c in out_row] != [c[1] for c in row]:
            failures.append("%s: row %d number formats %s became %s" % (label, r, [c[1] for c in row], [c[1] for c in out_row]))
    extra = sum(len(v) for v in pools.values())
    if extra:
        failures.append("%s: %d output rows are not source rows" % (label, extra))
    if key_column is not None:
        for path, keys in keys_by_file.items():
            if len(keys) != 1:
                failures.append("%s: %s mixes groups %s" % (label, os.path.basename(path), sorted(keys)[:5]))
        all_keys = [k for keys in keys_by_file.values() for k in keys]
        if len(all_keys) != len(set(all_keys)):
            failures.append("%s: a group is split over several files" % label)


def check_formulas(failures, work, label, source, doc, header_rows):
    """After LibreOffice recalculates the outputs, every formula that stayed gives the value the
    source stored; a refused formula was written as its value and the report notes it."""
    src_values = sheet_rows(source, data_only=True)
    src_formulas = formulas_of(source)
    outputs = [o["path"] for o in doc["outputs"]]
    recalc_dir = os.path.join(work, "recalc-" + label.replace(" ", "_"))
    run = harness.libreoffice(work, "xlsx", recalc_dir, outputs, TIMEOUT, settings=RECALC_PROFILE)
    refused = 0
    for path in outputs:
        recalc = os.path.join(recalc_dir, os.path.basename(path))
        if not os.path.exists(recalc):
            failures.append("%s: LibreOffice did not open %s: %r" % (label, os.path.basename(path), run.stderr[-300:]))
            continue
        out_values = sheet_rows(recalc, data_only=True)
        out_formulas = formulas_of(path)
        stored = sheet_rows(path, data_only=True)
        # Output row -> source row, by matching the first three cells in source order.
        for out_r in sorted(out_values):
            if out_r <= header_rows:
                continue
            match = [r for r, v in src_values.items() if r > header_rows and
                     [c[0] for c in v[:3]] == [c[0] for c in stored[out_r][:3]]]
            if not match:
                failures.append("%s: %s row %d matches no source row" % (label, os.path.basename(path), out_r))
                continue
            src_r = match[0]
            for col, (value, _) in enumerate(src_values[src_r], start=1):
                if (src_r, col) not in src_formulas:
                    continue
                got = out_values[out_r][col - 1][0] if col <= len(out_values[out_r]) else None
                if (out_r, col) not in out_formulas:
                    refused += 1
                if isinstance(value, (int, float)) and isinstance(got, (int, float)):
                    if abs(value - got) > 1e-9 * max(1, abs(value)):
                        failures.append("%s: %s row %d col %d computes %r, the source stored %r" %
                                        (label, os.path.basename(path), out_r, col, got, value))
                elif value != got:
                    failures.append("%s: %s row %d col %d computes %r, the source stored %r" %
                                    (label, os.path.basename(path), out_r, col, got, value))
            for col in range(1, 8):
                text = out_formulas.get((out_r, col), "")
                if "ROW(" in text.upper() or "OTHER!" in text.upper():
                    failures.append("%s: %s keeps the refused formula %s" % (label, os.path.basename(path), text))
    if refused and not any(REFUSED_NOTE.search(n["message"]) for n in doc.get("notes", [])):
        failures.append("%s: %d formulas became values without a note" % (label, refused))
    if not refused:
        failures.append("%s: no formula was refused, the check saw nothing" % label)


def resave_in_libreoffice(failures, work, sales, lo_dir, lo_sales):
    """The sales workbook as LibreOffice saves it: a second source, written by another program."""
    harness.libreoffice(work, "xlsx", lo_dir, [sales], TIMEOUT, settings=RECALC_PROFILE)
    if not os.path.exists(os.path.join(lo_dir, "Sales.xlsx")):
        failures.append("LibreOffice did not save the sales workbook")
    else:
        shutil.move(os.path.join(lo_dir, "Sales.xlsx"), lo_sales)


def check_valid(failures, label, source, doc):
    if not harness.outside_readers():
        for out in doc["outputs"]:
            if subprocess.run([sys.executable, "-m", "zipfile", "-t", out["path"]], capture_output=True).returncode != 0:
                failures.append("%s: %s fails zipfile" % (label, os.path.basename(out["path"])))
        return
    # The source is judged only when an output has errors to look up there.
    allowed = None
    for out in doc["outputs"]:
        errors, why = validator_errors(out["path"])
        if errors is None:
            failures.append("%s: %s" % (label, why))
            continue
        if errors and allowed is None:
            src_errors, why = validator_errors(source)
            if src_errors is None:
                failures.append("%s: %s" % (label, why))
                return
            allowed = error_kinds(src_errors)
        new = error_kinds(errors) - (allowed or set())
        if new:
            failures.append("%s: %s has schema errors the source has not: %s" %
                            (label, os.path.basename(out["path"]), sorted(new)[:3]))
        for test in (["unzip", "-tqq", out["path"]], [sys.executable, "-m", "zipfile", "-t", out["path"]]):
            if subprocess.run(test, capture_output=True).returncode != 0:
                failures.append("%s: %s fails %s" % (label, os.path.basename(out["path"]), test[0]))


def visible(folder):
    return sorted(n for n in os.listdir(folder)) if os.path.isdir(folder) else []


# ---------------------------------------------------------------------------------------------


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", *harness.checked_by("soffice", "unzip", "validator"))
    if status is not None:
        return status
    try:
        import xlsxwriter  # noqa: F401
    except ImportError:
        if os.environ.get("CORVALEN_REQUIRE_READERS") == "1":
            print("FAIL: xlsxwriter (python3-xlsxwriter) is absent")
            return 1
        print("skipped: xlsxwriter (python3-xlsxwriter) is absent")
        return harness.SKIP
    work = harness.work_folder(args, "split-rows")
    inputs = os.path.join(work, "in")
    os.makedirs(inputs)
    failures, remarks = [], []

    # --- values, formats, formulas and validity ---
    sales = os.path.join(inputs, "Sales.xlsx")
    sales_workbook(sales)
    lo_dir = os.path.join(work, "lo")
    lo_sales = os.path.join(inputs, "LoSales.xlsx")
    if harness.outside_readers():
        resave_in_libreoffice(failures, work, sales, lo_dir, lo_sales)
    sources = [("openpyxl", sales)] + ([("LibreOffice", lo_sales)] if os.path.exists(lo_sales) else [])
    for label, source in sources:
        out = os.path.join(work, "out-" + label)
        code, doc = run_probe(args.probe, work, out, [source], {"mode": {"byColumn": 1}, "headerRows": 2})
        check_split(failures, label + " by column", source, doc, 2, 1)
        if "error" not in doc:
            check_valid(failures, label + " by column", source, doc)
            if label == "LibreOffice":
                check_formulas(failures, work, label, source, doc, 2)
        out = os.path.join(work, "out-every-" + label)
        code, doc = run_probe(args.probe, work, out, [source], {"mode": {"everyRows": 7}, "headerRows": 2})
        check_split(failures, label + " every 7 rows", source, doc, 2, None, every=7)

    corpus_dir = os.path.join(args.corpus or "", "xlsx")
    tried = 0
    for name in CORPUS:
        path = os.path.join(corpus_dir, name)
        if not os.path.exists(path):
            continue
        tried += 1
        out = os.path.join(work, "out-corpus-" + name)
        code, doc = run_probe(args.probe, work, out, [path], {"mode": {"everyRows": 1000}})
        if "error" in doc:
            failures.append("%s: %s" % (name, doc["error"]))
            continue
        check_split(failures, name, path, doc, 1, None, every=1000)
        check_valid(failures, name, path, doc)
    if not tried:
        remarks.append("corpus workbooks: none found under %s" % corpus_dir)

    # --- group names ---
    names = os.path.join(inputs, "Names.xlsx")
    names_workbook(names, ["North", "NORTH", " north", "East  West", "east west", None, "(blank)", "   ", "a/b", "a:b",
                           "a_b", "CON", "..", "North"])
    out = os.path.join(work, "out-names")
    os.makedirs(out)
    with open(os.path.join(out, "Names - North.xlsx"), "w") as f:
        f.write("mine")
    code, doc = run_probe(args.probe, work, out, [names], {"mode": {"byColumn": 1}})
    if "error" in doc:
        failures.append("names: %s" % doc["error"])
    else:
        files = [os.path.basename(o["path"]) for o in doc["outputs"]]
        counts = [o["description"] for o in doc["outputs"]]
        if files[0] != "Names - North (2).xlsx" or counts[0] != "4 row(s)":
            failures.append("names: the North group gave %s (%s)" % (files[0], counts[0]))
        if open(os.path.join(out, "Names - North.xlsx")).read() != "mine":
            failures.append("names: the file already in the folder was changed")
        if files[1] != "Names - East West.xlsx" or counts[1] != "2 row(s)":
            failures.append("names: inner spaces gave %s (%s)" % (files[1], counts[1]))
        blanks = [f for f in files if "(blank)" in f]
        if len(blanks) != 2:
            failures.append("names: the blank group and a literal (blank) gave %s" % blanks)
        if len(set(f.lower() for f in files)) != len(files) or len(files) != 9:
            failures.append("names: files %s" % files)
        for f in files:
            if "/" in f or ":" in f:
                failures.append("names: %s is not a usable file name" % f)
        check_split(failures, "names", names, doc, 1, 1)

    many = os.path.join(inputs, "Limit.xlsx")
    names_workbook(many, ["v%d" % i for i in range(501)])
    out = os.path.join(work, "out-limit")
    code, doc = run_probe(args.probe, work, out, [many], {"mode": {"byColumn": 1}})
    want = ("Splitting by this column would create more than 500 files (the limit is 500). Pick another column or "
            "raise the limit.")
    if doc.get("error") != want:
        failures.append("limit: %s" % doc.get("error", "the run succeeded"))
    if visible(out):
        failures.append("limit: the refused run left %s" % visible(out))
    names_workbook(many, ["v%d" % i for i in range(500)])
    code, doc = run_probe(args.probe, work, os.path.join(work, "out-limit-500"), [many], {"mode": {"byColumn": 1}})
    if len(doc.get("outputs", [])) != 500:
        failures.append("limit: 500 values gave %s" % doc.get("error", len(doc.get("outputs", []))))

    # --- 150 groups, open files watched ---
    groups150 = os.path.join(inputs, "Groups.xlsx")
    big_workbook(groups150, 3000, 150)
    out = os.path.join(work, "out-150")
    code, doc, most_open = watched_probe(args.probe, work, out, [groups150], {"mode": {"byColumn": 1}})
    if "error" in doc:
        failures.append("150 groups: %s" % doc["error"])
    else:
        if len(doc["outputs"]) != 150:
            failures.append("150 groups: %d files" % len(doc["outputs"]))
        check_split(failures, "150 groups", groups150, doc, 1, 1)
        remarks.append("150 groups: at most %d file descriptors open" % most_open)
        if most_open > 115:
            failures.append("150 groups: %d files open at once" % most_open)

    # --- 1,000,000 rows ---
    million = os.path.join(inputs, "Million.xlsx")
    big_workbook(million, 1_000_000, 20)
    out = os.path.join(work, "out-million")
    start = time.monotonic()
    code, doc, most_open = watched_probe(args.probe, work, out, [million], {"mode": {"byColumn": 1}})
    remarks.append("1,000,000 rows in 20 groups: %.1f s, at most %d file descriptors open" %
                   (time.monotonic() - start, most_open))
    if "error" in doc:
        failures.append("million: %s" % doc["error"])
    else:
        sizes = [int(o["description"].split(" ")[0]) for o in doc["outputs"]]
        if sizes != [50_000] * 20:
            failures.append("million: group sizes %s" % sizes)
    if "error" not in doc and harness.outside_readers():
        import openpyxl

        wb = openpyxl.load_workbook(doc["outputs"][7]["path"], read_only=True)
        got = [tuple(r) for r in wb.worksheets[0].iter_rows(values_only=True)]
        want_rows = [("Group", "Seq")] + [("g7", s) for s in range(7, 1_000_000, 20)]
        if got != want_rows:
            failures.append("million: g7 holds %d rows, first %s" % (len(got), got[:3]))

    # --- bad input and failure ---
    bad_out = os.path.join(work, "out-bad")
    # The sheet's name stands in quotes and stays one name, whatever it holds.
    for sheet in ["Missing", "Q1. Sales", "Totals."]:
        code, doc = run_probe(args.probe, work, bad_out, [sales], {"mode": {"byColumn": 1}, "sheet": sheet})
        if doc.get("error") != 'Nothing was split. Sales.xlsx (it has no sheet named "%s").' % sheet:
            failures.append("missing sheet %s: %s" % (sheet, doc.get("error", "the run succeeded")))
    code, doc = run_probe(args.probe, work, bad_out, [sales], {"mode": {"byColumn": 200}, "headerRows": 2})
    if [os.path.basename(o["path"]) for o in doc.get("outputs", [])] != ["Sales - (blank).xlsx"]:
        failures.append("column beyond the sheet: %s" % json.dumps(doc)[:300])
    shutil.rmtree(bad_out, ignore_errors=True)
    header_only = os.path.join(inputs, "Header.xlsx")
    names_workbook(header_only, [])
    code, doc = run_probe(args.probe, work, bad_out, [header_only], {"mode": {"byColumn": 1}})
    if doc.get("error") != "Nothing was split. Header.xlsx (there are no rows below the header).":
        failures.append("header only: %s" % doc.get("error", "the run succeeded"))
    damaged = os.path.join(inputs, "Damaged.xlsx")
    with zipfile.ZipFile(groups150) as src, zipfile.ZipFile(damaged, "w") as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = data[:data.rfind(b"</row>", 0, len(data) * 2 // 3) + len(b"</row>")]
            dst.writestr(item, data)
    code, doc = run_probe(args.probe, work, bad_out, [names, damaged], {"mode": {"byColumn": 1}})
    if "the XML ends early" not in doc.get("error", ""):
        failures.append("damaged sheet: %s" % json.dumps(doc)[:300])
    if visible(bad_out):
        failures.append("bad input left %s" % visible(bad_out))

    # Every cancel point leaves nothing: three inputs, one whose routed pass passes 4,096 rows and one
    # in four batches (a cell in the last column makes the row budget 152 rows).
    narrow = os.path.join(inputs, "Narrow.xlsx")
    big_workbook(narrow, 5000, 3)
    wide = os.path.join(inputs, "Wide.xlsx")
    wide_workbook(wide, 400, 4)
    cancel_out = os.path.join(work, "out-cancel")
    point, finished = 0, False
    while not finished and point < 2000:
        point += 1
        code, doc = run_probe(args.probe, work, cancel_out, [names, narrow, wide], {"mode": {"byColumn": 1}},
                              ["--cancel-after", str(point)])
        if "error" not in doc:
            finished = True
        elif doc["error"] != "Cancelled.":
            failures.append("cancel after %d: %s" % (point, doc["error"]))
            break
        elif visible(cancel_out):
            failures.append("cancel after %d left %s" % (point, visible(cancel_out)[:5]))
            break
    remarks.append("cancel: %d points tried" % point)
    if not finished:
        failures.append("cancel: the run never finished within %d points" % point)

    checked = "openpyxl, LibreOffice and the validator" if harness.outside_readers() else "the driver alone"
    return harness.finish(failures, work, "split-rows: outputs checked by " + checked, remarks)


if __name__ == "__main__":
    sys.exit(main())
