"""engine-probe run convert-xlsx against LibreOffice's own CSV export.

Workbooks made by openpyxl and by LibreOffice (written here) and a few corpus workbooks from other
producers become one CSV file per chosen sheet. Each must hold what LibreOffice's CSV export gives for the
same sheet, up to the differences listed in DIFFERENCES, which are the only ones normalised. Numbers are
also checked against their stored values, and a second run checks the delimiter, encoding, line ending,
decimal comma, formula guard and sheet choice.
"""
import csv
import datetime
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import warnings

from support import harness

TIMEOUT = 240

# Where Corvalen's CSV and LibreOffice's CSV export may differ, and why. Nothing else is normalised.
DIFFERENCES = {
    "extent": "LibreOffice pads every record to the used area's width and writes the empty rows of that "
              "area; Corvalen ends a record at its last cell and writes no blank rows after the last row with "
              "content. Trailing empty fields and trailing empty records are dropped on both sides.",
    "quoting": "The two writers quote different fields (Corvalen also quotes a leading or trailing space); "
               "records are compared after reading both files.",
    "line ends and encoding": "Corvalen writes the chosen line ending (CR LF by default) and encoding; "
                              "LibreOffice is asked for UTF-8. Both are read as text before comparing; the "
                              "bytes of Corvalen's files are checked on their own.",
    "number text": "Corvalen writes numbers with at most 15 significant digits in the shortest form (1e-07, "
                   "0.3); LibreOffice writes its own notation (0.0000001, 1.15292150460685E+018). Two numbers "
                   "are equal when they agree to 15 significant digits; Corvalen's text is also checked "
                   "against the stored value on its own.",
    "dates": "Corvalen writes a date cell as YYYY-MM-DD, with HH:MM:SS when the time rounds to a second other "
             "than zero, a time cell as HH:MM:SS and a duration as H:MM:SS, seconds rounded to the nearest; "
             "LibreOffice's unformatted export writes forms that follow the cell's format (YYYY-MM-DD HH:MM:SS, "
             "MM/DD/YYYY, HH:MM:SS AM/PM) and cuts fractional seconds. Both texts are read as dates and times "
             "and must lie within one second; Corvalen's text is also checked against the stored value.",
    "stored results": "LibreOffice calculates some formulas again when it loads a workbook (errors become "
                      "Err:502, external references #NAME?); Corvalen writes the stored result. For a formula "
                      "cell whose stored result is a text or an error, that stored result is expected.",
    "percent": "LibreOffice's unformatted export keeps a percent sign on percent-formatted numbers; Corvalen "
               "writes the stored number. A LibreOffice field ending in % is read as its number.",
    "formula guard": "Corvalen puts an apostrophe in front of a text cell that begins with = + - @ TAB or "
                     "CR; LibreOffice writes it as it is.",
    "formulas without a stored value": "Corvalen writes them empty; LibreOffice calculates them.",
    "hidden sheets": "LibreOffice exports every sheet; Corvalen only the visible ones by default.",
}

GUARD_START = ("=", "+", "-", "@", "\t", "\r")



def run_probe(exe, work, out, inputs, options=None):
    cmd = [exe, "run", "convert-xlsx", "--out", out]
    if options is not None:
        cmd += ["--options", json.dumps(options)]
    run = subprocess.run(cmd + list(inputs), capture_output=True, timeout=TIMEOUT, env=harness.probe_env(work))
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        raise RuntimeError(f"probe gave no JSON (exit {run.returncode}): {run.stdout[-300:]!r} {run.stderr[-300:]!r}")
    return run.returncode, doc


def make_openpyxl_workbook(path):
    import openpyxl
    from openpyxl.styles import PatternFill

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"

    def put(ref, value, fmt=None, text=False):
        cell = ws[ref]
        cell.value = value
        if text:
            cell.data_type = "s"  # keep a text that begins with = as text
        if fmt:
            cell.number_format = fmt

    for col, head in zip("ABCDE", ["Name", "Amount", "When", "Flag", "Note"]):
        put(f"{col}1", head)
    put("A2", "Ann"), put("B2", 0.1 + 0.2), put("C2", datetime.datetime(2026, 3, 12), "yyyy-mm-dd")
    put("D2", True), put("E2", "=SUM(A1)", text=True)
    put("A3", "Bob"), put("B3", 1 / 3), put("C3", datetime.datetime(2026, 3, 12, 12, 0), "yyyy-mm-dd hh:mm")
    put("D3", False), put("E3", "-x", text=True)
    put("A4", "Cé \U0001F600"), put("B4", 1e-7), put("C4", datetime.time(18, 0), "hh:mm:ss"), put("E4", "+1")
    put("A5", "@home", text=True), put("B5", -5), put("C5", datetime.timedelta(hours=36), "[h]:mm:ss")
    put("D5", "#N/A"), put("E5", " lead")
    ws["C7"].fill = PatternFill("solid", fgColor="FFFF00")  # a styled empty cell: no content
    put("A8", 'a, "q"\nb'), put("B8", 1234.5, "#,##0.00"), put("C8", 2 ** 60), put("D8", "=1+2")
    put("E8", "\ttab", text=True)
    put("A9", "merged"), ws.merge_cells("A9:B9"), put("C9", -0.0), put("D9", 12.5, "0.00")
    second = wb.create_sheet("Second")
    second.append(["x", "y"])
    second.append([1, 2])
    second["D3"] = "far"
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "secret"
    hidden.sheet_state = "hidden"
    wb.save(path)


def make_libreoffice_source(path):
    """A workbook LibreOffice will open, calculate and save under its own writer."""
    import openpyxl

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Calc"
    ws.append(["n", "twice", "third", "text", "day"])
    ws.append([2, "=A2*2", "=A2/3", '="="&"x"', datetime.datetime(2026, 3, 12)])
    ws.append([3.5, "=A3*2", "=A3/3", '="plain"', datetime.datetime(1999, 12, 31, 6, 30)])
    ws["E2"].number_format = "yyyy-mm-dd"
    ws["E3"].number_format = "yyyy-mm-dd hh:mm:ss"
    zwei = wb.create_sheet("Zwei")
    zwei.append(['Ärger; "quoted"', 1e20, -12.75])
    wb.save(path)


# --- reading and normalising -------------------------------------------------------------------------

def read_records(text):
    return list(csv.reader(io.StringIO(text, newline="")))


def trim(records):
    out = []
    for record in records:
        record = list(record)
        while record and record[-1] == "":
            record.pop()
        out.append(record)
    while out and not out[-1]:
        out.pop()
    return out


def as_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def same_number(a, b):
    """Equal to 15 significant digits."""
    return a == b or ("%.14e" % a) == ("%.14e" % b)


DATE_FORMS = [
    (r"(\d{4})-(\d\d)-(\d\d)", "ymd"), (r"(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)", "ymdhms"),
    (r"(\d\d)/(\d\d)/(\d{4})", "mdy"), (r"(\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d)", "mdyhms"),
    (r"(\d\d):(\d\d):(\d\d) (AM|PM)", "hmsp"), (r"(\d+):(\d\d):(\d\d)", "hms"),
]


def seconds_of(text):
    """A date, time or duration text as seconds (dates from 0001-01-01); None if it is none of them."""
    for pattern, form in DATE_FORMS:
        m = re.fullmatch(pattern, text)
        if not m:
            continue
        g = [x for x in m.groups()]
        if form.startswith("ymd") or form.startswith("mdy"):
            y, mo, d = (int(g[0]), int(g[1]), int(g[2])) if form.startswith("ymd") else \
                (int(g[2]), int(g[0]), int(g[1]))
            hms = [int(x) for x in g[3:6]] if len(g) > 3 else [0, 0, 0]
            return datetime.date(y, mo, d).toordinal() * 86400 + hms[0] * 3600 + hms[1] * 60 + hms[2]
        hour = int(g[0])
        if form == "hmsp":
            hour = hour % 12 + (12 if g[3] == "PM" else 0)
        return hour * 3600 + int(g[1]) * 60 + int(g[2])
    return None


def round_half_away(x):
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def date_text(value):
    """The text the Parts give a date, time or duration cell, from what openpyxl reads of it."""
    if isinstance(value, datetime.timedelta):
        seconds = round_half_away(value.total_seconds())
        return f"{seconds // 3600}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"
    if isinstance(value, datetime.time):
        seconds = round_half_away(value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6)
        return f"{seconds // 3600:02d}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    seconds = round_half_away(value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6)
    day = value.date() + datetime.timedelta(days=seconds // 86400)
    seconds %= 86400
    text = day.isoformat()
    if seconds:
        text += f" {seconds // 3600:02d}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"
    return text


def number_text(x):
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    return None  # the form of other numbers is the writer's choice; they must read back exactly


def export_number_text(x):
    """Corvalen's CSV text of a stored number, or None where only reading back exactly is required."""
    if not math.isfinite(x) or x == int(x):
        return number_text(x)
    s = "%.15g" % x
    return None if "e" in s or "E" in s else s


class SheetSource:
    """What openpyxl reads of one sheet: stored values (formulas give their stored result or None)."""

    def __init__(self, ws_values, ws_formulas):
        self.values = ws_values
        self.formulas = ws_formulas

    def cell(self, r, c):
        return self.values.cell(r, c)

    def formula_without_value(self, r, c):
        f = self.formulas.cell(r, c)
        return f.data_type == "f" and self.values.cell(r, c).value is None

    def formula_with_text_result(self, r, c):
        value = self.values.cell(r, c).value
        return self.formulas.cell(r, c).data_type == "f" and isinstance(value, str)


def compare_sheet(label, ours, theirs, source, failures):
    """ours, theirs: records as read. Only the DIFFERENCES are normalised."""
    ours, theirs = trim(ours), trim(theirs)
    expected = []
    for r, record in enumerate(theirs, start=1):
        row = []
        for c, field in enumerate(record, start=1):
            cell = source.cell(r, c)
            value = cell.value
            if source.formula_without_value(r, c):
                field = ""
            elif source.formula_with_text_result(r, c):
                field = value
            elif isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                ours_text = ours[r - 1][c - 1] if r <= len(ours) and c <= len(ours[r - 1]) else ""
                a, b = seconds_of(field), seconds_of(ours_text)
                if a is None or b is None or abs(a - b) > 1:
                    failures.append(f"{label} row {r} column {c}: {ours_text!r}, LibreOffice {field!r}")
                field = date_text(value)
            if isinstance(value, str) and cell.data_type != "e" and value.startswith(GUARD_START):
                field = "'" + field
            row.append(field)
        expected.append(row)
    expected = trim(expected)
    if len(ours) != len(expected):
        failures.append(f"{label}: {len(ours)} records, LibreOffice {len(expected)}")
    for r, (got, want) in enumerate(zip(ours, expected), start=1):
        for c in range(1, max(len(got), len(want)) + 1):
            g = got[c - 1] if c <= len(got) else ""
            w = want[c - 1] if c <= len(want) else ""
            if g == w:
                continue
            gn, wn = as_number(g), as_number(w[:-1]) if w.endswith("%") else as_number(w)
            if w.endswith("%") and wn is not None:
                wn /= 100
            if gn is not None and wn is not None and same_number(gn, wn):
                continue
            failures.append(f"{label} row {r} column {c}: {g!r}, LibreOffice {w!r}")


def check_number_texts(label, ours, source, failures):
    """Every stored number that is no date is written as its 15-digit text."""
    for r, record in enumerate(ours, start=1):
        for c, field in enumerate(record, start=1):
            cell = source.cell(r, c)
            value = cell.value
            if isinstance(value, bool) or not isinstance(value, (int, float)) or cell.is_date:
                continue
            want = export_number_text(float(value))
            if want is not None and field != want:
                failures.append(f"{label} {cell.coordinate}: number {value!r} written {field!r}, wanted {want!r}")
            elif want is None and as_number(field) != float(value):
                failures.append(f"{label} {cell.coordinate}: number {value!r} written {field!r}")


# --- the test ----------------------------------------------------------------------------------------

def libreoffice(work, target, outdir, paths):
    run = harness.libreoffice(work, target, outdir, paths, TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError(f"LibreOffice --convert-to {target.split(':')[0]} failed: {run.stderr[-300:]!r}")


# Corpus workbooks from other producers (MANIFEST.tsv): the first is made by xlsxwriter.
CORPUS = [
    "calamine__nonstandard-xml-ns-prefix.xlsx",
    "closedxml__row-index-1-based.xlsx",
    "closedxml__NoReferencesOnRowsOrCells.xlsx",
    "sheetjs__crlf.xlsx",
    "sheetjs__1904.xlsx",
    "frictionless__merged-cells.xlsx",
    "edr__Test_git_issue_642.xlsx",
    "rxlsxw__optimize08.xlsx",
    "calamine__errors.xlsx",
    "csvkit__examples_test.xlsx",
]


def sheet_outputs(report):
    """Output file name -> sheet name, from the descriptions "N row(s) from sheet NAME"."""
    out = {}
    for o in report["outputs"]:
        m = re.fullmatch(r"(\d+) row\(s\) from sheet (.*)", o["description"], re.S)
        if m:
            out[o["path"]] = (m.group(2), int(m.group(1)))
    return out


def check_bytes(path, label, bom, encoding, line_end, failures):
    with open(path, "rb") as f:
        data = f.read()
    if bom and not data.startswith(bom) or not bom and data[:3] == b"\xef\xbb\xbf":
        failures.append(f"{label}: starts {data[:4]!r}")
        return None
    text = data[len(bom):].decode(encoding)
    if bom and text.startswith("\ufeff"):
        failures.append(f"{label}: a second byte-order mark")
    if text and not text.endswith(line_end):
        failures.append(f"{label}: last record does not end with {line_end!r}")
    if line_end == "\n" and "\r\n" in text.replace('"\r\n', ""):
        failures.append(f"{label}: CR LF written with the LF line ending")
    return text


def main():
    args = harness.arguments()
    warnings.filterwarnings("ignore")  # openpyxl's remarks on parts it does not keep
    status = harness.require("openpyxl", "soffice")
    if status is not None:
        return status
    import openpyxl
    work = harness.work_folder(args, "convert-xlsx")
    failures, notes = [], []

    made = os.path.join(work, "made")
    os.makedirs(os.path.join(made, "src"))
    pyxl = os.path.join(made, "pyxl.xlsx")
    make_openpyxl_workbook(pyxl)
    make_libreoffice_source(os.path.join(made, "src", "lomade.xlsx"))
    libreoffice(work, "xlsx", made, [os.path.join(made, "src", "lomade.xlsx")])
    lomade = os.path.join(made, "lomade.xlsx")
    inputs = [pyxl, lomade]
    corpus_dir = os.path.join(args.corpus, "xlsx")
    if os.path.isdir(corpus_dir):
        inputs += [os.path.join(corpus_dir, n) for n in CORPUS if os.path.exists(os.path.join(corpus_dir, n))]
    else:
        notes.append(f"corpus folder {corpus_dir} is absent: corpus workbooks not converted")

    # LibreOffice: comma, double quote, UTF-8, en-US, unformatted values, every sheet to its own file.
    lo_dir = os.path.join(work, "lo")
    libreoffice(work, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1",
                lo_dir, inputs)

    out = os.path.join(work, "out")
    code, report = run_probe(args.probe, work, out, inputs, {"lineEnding": "\r\n"})
    if code != 0:
        print("FAIL: convert-xlsx run:", report)
        return 1
    if report["skipped"]:
        failures.append(f"skipped inputs {report['skipped']}")
    written = sheet_outputs(report)
    by_input = {}
    for path, (sheet, rows) in written.items():
        name = os.path.basename(path)
        for source in inputs:
            base = os.path.splitext(os.path.basename(source))[0]
            if name in (base + ".csv", f"{base} - {sheet}.csv"):
                by_input.setdefault(source, []).append((sheet, path, rows))
    for source in inputs:
        base = os.path.splitext(os.path.basename(source))[0]
        wb_values = openpyxl.load_workbook(source, data_only=True)
        wb_formulas = openpyxl.load_workbook(source)
        visible = [ws.title for ws in wb_values.worksheets if ws.sheet_state == "visible"]
        got_sheets = [s for s, _, _ in by_input.get(source, [])]
        if got_sheets != visible:
            failures.append(f"{base}: sheets written {got_sheets}, visible worksheets {visible}")
        for sheet, path, rows in by_input.get(source, []):
            label = f"{base} / {sheet}"
            text = check_bytes(path, label, b"", "utf-8", "\r\n", failures)
            if text is None:
                continue
            ours = read_records(text)
            if rows != len(ours):
                failures.append(f"{label}: description counts {rows} rows, file holds {len(ours)}")
            lo_path = os.path.join(lo_dir, f"{base}-{sheet}.csv")
            if not os.path.exists(lo_path):
                failures.append(f"{label}: LibreOffice wrote no {os.path.basename(lo_path)}")
                continue
            with open(lo_path, newline="", encoding="utf-8") as f:
                theirs = read_records(f.read())
            src = SheetSource(wb_values[sheet], wb_formulas[sheet])
            compare_sheet(label, ours, theirs, src, failures)
            check_number_texts(label, ours, src, failures)

    # Notes of the openpyxl workbook's first sheet.
    want_notes = [
        ("warning", "1 formula(s) have no stored result (the file was never calculated) and were written empty. "
                    "Open and save the file in Excel first."),
        ("warning", "5 text cells start with = + - or @ and could run as a formula when the CSV is opened in "
                    "Excel. Corvalen put a ' in front of them. You can change this under Options."),
        ("info", "Merged cells are written as their top-left value; the other cells of a merged range are empty."),
    ]
    for severity, message in want_notes:
        if not any(n["file"] == "pyxl.xlsx" and n.get("sheet") == "Data" and n["severity"] == severity
                   and n["message"] == message for n in report["notes"]):
            failures.append(f"pyxl.xlsx: no {severity} note {message!r}")
    if any(n["file"] == "pyxl.xlsx" and n.get("sheet") == "Second" for n in report["notes"]):
        failures.append("pyxl.xlsx: notes on the sheet Second, which has nothing to note")

    check_options(args.probe, work, pyxl, out, written, failures)

    for n in notes:
        print(n)
    for f in failures:
        print("FAIL:", f)
    if failures:
        print("Differences normalised:")
        for k, v in DIFFERENCES.items():
            print(f"  {k}: {v}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("CSV files equal LibreOffice's export up to the listed differences")
    return 0


def check_options(exe, work, pyxl, first_out, first_written, failures):
    """Semicolon, UTF-16 LE, LF, tab guard and hidden sheets against the first run's files."""
    import openpyxl

    out = os.path.join(work, "out-options")
    code, report = run_probe(exe, work, out, [pyxl], {"delimiter": ";", "encoding": "utf16LE", "lineEnding": "\n",
                                                      "formulaGuard": "tab", "includeHiddenSheets": True})
    if code != 0:
        failures.append(f"options run: {report}")
        return
    names = sorted(os.path.basename(p) for p in sheet_outputs(report))
    if names != ["pyxl - Data.csv", "pyxl - Hidden.csv", "pyxl - Second.csv"]:
        failures.append(f"options run wrote {names}")
        return
    values = openpyxl.load_workbook(pyxl, data_only=True)
    firsts = {os.path.basename(p): p for p in first_written}
    for name in names:
        label = "options " + name
        text = check_bytes(os.path.join(out, name), label, b"\xff\xfe", "utf-16-le", "\n", failures)
        if text is None:
            continue
        ours = list(csv.reader(io.StringIO(text, newline=""), delimiter=";"))
        sheet = name[len("pyxl - "):-len(".csv")]
        if name not in firsts:
            if ours != [["secret"]]:
                failures.append(f"{label}: {ours}")
            continue
        with open(firsts[name], newline="", encoding="utf-8") as f:
            first = read_records(f.read())
        ws = values[sheet]
        want = []
        for r, record in enumerate(first, start=1):
            row = []
            for c, field in enumerate(record, start=1):
                v = ws.cell(r, c).value
                if isinstance(v, (int, float)) and not isinstance(v, bool) and not ws.cell(r, c).is_date:
                    field = field.replace(".", ",")  # the decimal comma goes with the semicolon
                elif isinstance(v, str) and v.startswith(GUARD_START) and field.startswith("'"):
                    field = "\t" + field[1:]
                row.append(field)
            want.append(row)
        if ours != want:
            failures.append(f"{label}: {ours} != {want}")
    guard_note = ("5 text cells start with = + - or @ and could run as a formula when the CSV is opened in Excel. "
                  "Corvalen put a tab character in front of them. You can change this under Options.")
    if not any(n["message"] == guard_note for n in report["notes"]):
        failures.append("options run: no tab-guard note")
    # A sheet choice names the file after the sheet even for one sheet, and leaves the others out.
    out2 = os.path.join(work, "out-choice")
    code, report = run_probe(exe, work, out2, [pyxl], {"sheets": ["Second"]})
    names = sorted(os.listdir(out2)) if os.path.isdir(out2) else []
    if code != 0 or names != ["pyxl - Second.csv"]:
        failures.append(f"sheet choice wrote {names} {report.get('error')}")


if __name__ == "__main__":
    sys.exit(main())
