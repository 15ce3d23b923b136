"""engine-probe run convert-csv against independent readers.

Delimited files in every encoding and dialect the reader handles (written here) and a few corpus files
become workbooks; openpyxl and LibreOffice (headless) must read them with the decided types: numbers as
numbers with their number formats, dates as dates, IDs and leading zeros as text, the header bold and
frozen, the column widths set. A cancelled run leaves nothing behind, a folder given as input is refused,
and an existing file of the output's name is never overwritten.
"""
import codecs
import csv
import datetime
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from support import harness

TIMEOUT = 240
DEFAULT_WIDTH = 8.43


# Expected cells: text, number (value, number format, text LibreOffice shows), or empty.
def T(text):
    return ("text", text, "General", text)


def N(value, fmt, shown):
    return ("number", value, fmt, shown)


def D(serial, fmt, shown):
    return ("date", serial, fmt, shown)


E = ("empty", None, None, "")


class Case:
    def __init__(self, name, data, rows, description, widths, notes=()):
        self.name = name            # the input's file name
        self.data = data            # its bytes
        self.rows = rows            # expected cells, header first
        self.description = description
        self.widths = widths        # expected column widths, one per column
        self.notes = notes          # (severity, message) that the report must hold for this file

    @property
    def base(self):
        return os.path.splitext(self.name)[0]


def main_case():
    text = (
        "Name,Amount,Price,Day,Stamp,Customer ID,Ref,Share,Time,Note,Empty\n"
        'Ann,12,12.50,2026-03-12,2026-03-12 12:00,12345,0123,5%,1:30,"two\nlines",\n'
        '"Bob ""B""",1500,3.25,2024-02-29,2026-03-12 10:00:05,67890,45,12.50%,0:45:10,"a, b",\n'
        'Cé,-3,"1,234.50",1900-03-01,1900-01-01 00:00,1,02134,100%,36:00:00,=x,\n'
    )
    header = [T(h) for h in ["Name", "Amount", "Price", "Day", "Stamp", "Customer ID", "Ref", "Share", "Time",
                             "Note", "Empty"]]
    day, stamp, dur = "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "[h]:mm:ss"
    rows = [
        header,
        [T("Ann"), N(12, "General", "12"), N(12.5, "0.00", "12.50"), D(46093, day, "2026-03-12"),
         D(46093.5, stamp, "2026-03-12 12:00:00"), T("12345"), T("0123"), N(0.05, "0%", "5%"),
         N(0.0625, dur, "1:30:00"), T("two\nlines"), E],
        [T('Bob "B"'), N(1500, "General", "1500"), N(3.25, "General", "3.25"), D(45351, day, "2024-02-29"),
         D(46093 + 36005 / 86400, stamp, "2026-03-12 10:00:05"), T("67890"), T("45"),
         N(0.125, "0.00%", "12.50%"), N(2710 / 86400, dur, "0:45:10"), T("a, b"), E],
        [T("Cé"), N(-3, "General", "-3"), N(1234.5, "0.00", "1234.50"), D(61, day, "1900-03-01"),
         D(1, day, "1900-01-01"), T("1"), T("02134"), N(1, "0%", "100%"), N(1.5, dur, "36:00:00"), T("=x"), E],
    ]
    # Header length + 2, or the longest value (dates at least 10, with a time 19), + 2, within 8.43..60.
    widths = [9, 10, 10, 12, 21, 15, DEFAULT_WIDTH, 9, 10, DEFAULT_WIDTH, 9]
    notes = [
        ("info", 'Column F was left as text: the header "Customer ID" says these are IDs, not amounts, so the '
                 "digits stay as they are (text)."),
        ("info", "Column G was left as text: it mixes codes (leading zeros, phone numbers, addresses or very long "
                 "digit strings) (first: 0123) with numbers, and a column is converted completely or not at all."),
    ]
    return Case("plain.csv", text.encode("utf-8"), rows,
                "4 row(s), comma-separated, UTF-8, 18 value(s) became numbers or dates", widths, notes)


def dialect_cases():
    cases = [main_case()]
    # UTF-8 with BOM, semicolon, CR LF, decimal comma and day-first dates.
    text = ("Item;Qty;Price;Day\r\n"
            "Pen;1.234,5;12,50;31/12/2026\r\n"
            '"Ink; blue";7;3,25;28/10/2026\r\n'
            "Zoë;-2;1.000,00;03/04/2026\r\n")
    rows = [
        [T("Item"), T("Qty"), T("Price"), T("Day")],
        [T("Pen"), N(1234.5, "General", "1234.5"), N(12.5, "0.00", "12.50"), D(46387, "yyyy-mm-dd", "2026-12-31")],
        [T("Ink; blue"), N(7, "General", "7"), N(3.25, "General", "3.25"), D(46323, "yyyy-mm-dd", "2026-10-28")],
        [T("Zoë"), N(-2, "General", "-2"), N(1000, "0.00", "1000.00"), D(46115, "yyyy-mm-dd", "2026-04-03")],
    ]
    cases.append(Case("bom_semicolon.csv", codecs.BOM_UTF8 + text.encode("utf-8"), rows,
                      "4 row(s), semicolon-separated, UTF-8 with BOM, 9 value(s) became numbers or dates",
                      [11, 9, 10, 12]))
    # UTF-16 LE with BOM, tab, CR LF, a quoted field holding CR LF.
    text = 'Name\tCount\tNote\r\nÆrø\t10\t"multi\r\nline"\r\n"tab\there"\t20\tplain\r\n'
    rows = [
        [T("Name"), T("Count"), T("Note")],
        [T("Ærø"), N(10, "General", "10"), T("multi\r\nline")],
        [T("tab\there"), N(20, "General", "20"), T("plain")],
    ]
    cases.append(Case("utf16le.tsv", codecs.BOM_UTF16_LE + text.encode("utf-16-le"), rows,
                      "3 row(s), tab-separated, UTF-16 LE, 2 value(s) became numbers or dates",
                      [10, 9, 13]))  # CR LF is one character: the lines of a field split at a lone LF
    # UTF-16 BE with BOM, pipe, LF; a number with three written decimals keeps them.
    text = "Code|Amount\nA-1|0.5\nB-2|-0.25\nC-3|2.500\n"
    rows = [
        [T("Code"), T("Amount")],
        [T("A-1"), N(0.5, "General", "0.5")],
        [T("B-2"), N(-0.25, "General", "-0.25")],
        [T("C-3"), N(2.5, "0.000", "2.500")],
    ]
    cases.append(Case("utf16be.txt", codecs.BOM_UTF16_BE + text.encode("utf-16-be"), rows,
                      "4 row(s), pipe-separated, UTF-16 BE, 3 value(s) became numbers or dates",
                      [DEFAULT_WIDTH, 10]))
    # Windows-1252 (not valid UTF-8), comma, LF.
    text = "Name,City\nJosé,Zürich\nFrançois,€uro\n"
    rows = [[T("Name"), T("City")], [T("José"), T("Zürich")], [T("François"), T("€uro")]]
    cases.append(Case("latin.csv", text.encode("cp1252"), rows, "3 row(s), comma-separated, Windows-1252",
                      [10, DEFAULT_WIDTH],
                      [("info", "The file was read as Windows-1252 text (it is not valid UTF-8).")]))
    # A first line naming the delimiter is no record; blank lines before the header are not either.
    text = "sep=;\n\n\nA;B\n1,5;x\n\n"
    rows = [[T("A"), T("B")], [N(1.5, "General", "1.5"), T("x")], []]
    cases.append(Case("directive.csv", text.encode("utf-8"), rows,
                      "3 row(s), semicolon-separated, UTF-8, 1 value(s) became numbers or dates",
                      [DEFAULT_WIDTH, DEFAULT_WIDTH]))
    return cases


# Corpus files: (name, encoding as Python reads it, delimiter, description prefix, a few exact cells).
CORPUS = [
    ("edr__cp1252.csv", "cp1252", ",", "3 row(s), comma-separated, Windows-1252", {}),
    ("edr__utf16le_bom.csv", "utf-16", ",", "3 row(s), comma-separated, UTF-16 LE", {}),
    ("edr__utf16be_bom.csv", "utf-16", ",", "3 row(s), comma-separated, UTF-16 BE", {}),
    ("csvspectrum__quotes_and_newlines.csv", "utf-8", ",", "3 row(s), comma-separated, UTF-8", {}),
    ("edr__column_widths_test.csv", "utf-8", ",", "2 row(s), comma-separated, UTF-8", {(2, 5): T("08123")}),
    ("univocity__european.csv", "utf-8", ";", "row(s), semicolon-separated, UTF-8",
     {(2, 5): N(3000, "0.00", "3000.00")}),
    ("csvkit__testxlsx_converted.csv", "utf-8", ",", "row(s), comma-separated, UTF-8",
     {(2, 2): D(25934, "yyyy-mm-dd", "1971-01-01"), (2, 3): N(40, "General", "40")}),
    ("phpss__premiere.utf8bom.csv", "utf-8-sig", ",", "row(s), comma-separated, UTF-8 with BOM", {}),
]



def run_probe(exe, work, out, inputs, options=None, cancel_after=None):
    cmd = [exe, "run", "convert-csv", "--out", out]
    if options is not None:
        cmd += ["--options", json.dumps(options)]
    if cancel_after is not None:
        cmd += ["--cancel-after", str(cancel_after)]
    run = subprocess.run(cmd + list(inputs), capture_output=True, timeout=TIMEOUT, env=harness.probe_env(work))
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        raise RuntimeError(f"probe gave no JSON (exit {run.returncode}): {run.stdout[-300:]!r} {run.stderr[-300:]!r}")
    return run.returncode, doc


def serial_of(value):
    """The serial of what openpyxl reads (serials below 61 count the missing 1900-02-29)."""
    if isinstance(value, datetime.datetime):
        delta = value - datetime.datetime(1899, 12, 30)
        days = delta.days - (1 if value < datetime.datetime(1900, 3, 1) else 0)
        return days + delta.seconds / 86400
    if isinstance(value, datetime.date):
        return (value - datetime.date(1899, 12, 30)).days - (1 if value < datetime.date(1900, 3, 1) else 0)
    if isinstance(value, datetime.timedelta):
        return value.total_seconds() / 86400
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second) / 86400
    return value


def unescaped(text):
    """Text as stored, with the _xHHHH_ escapes that this openpyxl leaves in shared strings decoded."""
    if not isinstance(text, str):
        return text
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def close(a, b):
    return isinstance(a, (int, float)) and not isinstance(a, bool) and abs(a - b) <= 1e-9 * max(1, abs(b))


def sheet_widths(ws):
    widths = {}
    for dim in ws.column_dimensions.values():
        if dim.width is not None and dim.min is not None:
            for c in range(dim.min, dim.max + 1):
                widths[c] = (dim.width, dim.customWidth)
    return widths


def check_workbook_openpyxl(path, sheet, rows, widths, label, failures):
    """Values, types, number formats, the bold and frozen header and the column widths."""
    import openpyxl

    wb = openpyxl.load_workbook(path)
    if wb.sheetnames != [sheet]:
        failures.append(f"{label}: sheets {wb.sheetnames}, wanted [{sheet!r}]")
        return
    ws = wb[sheet]
    if ws.freeze_panes != "A2":
        failures.append(f"{label}: frozen pane {ws.freeze_panes!r}, wanted 'A2'")
    last = max(r for r, row in enumerate(rows, start=1) if any(cell[0] != "empty" for cell in row))
    if ws.max_row != last:
        failures.append(f"{label}: {ws.max_row} rows, wanted {last}")
    for r, row in enumerate(rows, start=1):
        for c, (kind, value, fmt, _) in enumerate(row, start=1):
            cell = ws.cell(r, c)
            where = f"{label} {cell.coordinate}"
            got = unescaped(cell.value)
            if kind == "empty":
                if got not in (None, ""):
                    failures.append(f"{where}: {got!r}, wanted empty")
            elif kind == "text":
                if cell.data_type != "s" or got != value:
                    failures.append(f"{where}: {got!r} ({cell.data_type}), wanted text {value!r}")
            else:
                want_type = "d" if kind == "date" or isinstance(got, datetime.timedelta) else "n"
                if not close(serial_of(got), value) or cell.data_type != want_type:
                    failures.append(f"{where}: {got!r} ({cell.data_type}), wanted {kind} {value!r}")
                if cell.number_format != fmt:
                    failures.append(f"{where}: format {cell.number_format!r}, wanted {fmt!r}")
            if r == 1 and kind != "empty" and not cell.font.b:
                failures.append(f"{where}: header cell not bold")
            if r > 1 and kind != "empty" and cell.font.b:
                failures.append(f"{where}: data cell bold")
    got_widths = sheet_widths(ws)
    for c, want in enumerate(widths, start=1):
        got = got_widths.get(c)
        if got is None or abs(got[0] - want) > 1e-9 or not got[1]:
            failures.append(f"{label}: width of column {c} {got}, wanted {want} (custom)")


def reference_records(data, encoding, delimiter):
    """The file's records as Python's csv module reads them, blank lines before the header left out."""
    text = data.decode(encoding)
    records = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
    while records and all(f == "" for f in records[0]):
        records.pop(0)
    return records


def check_corpus_workbook(path, records, exact, label, failures):
    """Texts are the fields as written, numbers read from them, and each column converts whole."""
    import openpyxl

    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    if ws.freeze_panes != "A2":
        failures.append(f"{label}: frozen pane {ws.freeze_panes!r}")
    width = max(len(r) for r in records)
    widths = sheet_widths(ws)
    numeric_columns = set()
    for r, record in enumerate(records, start=1):
        for c in range(1, width + 1):
            field = record[c - 1] if c <= len(record) else ""
            cell = ws.cell(r, c)
            where = f"{label} {cell.coordinate}"
            if (r, c) in exact:
                kind, value, fmt, _ = exact[(r, c)]
                ok = (cell.data_type == "s" and unescaped(cell.value) == value) if kind == "text" else \
                    (close(serial_of(cell.value), value) and cell.number_format == fmt)
                if not ok:
                    failures.append(f"{where}: {cell.value!r} {cell.number_format!r}, wanted {kind} {value!r} {fmt}")
            if field == "":
                if cell.value not in (None, ""):
                    failures.append(f"{where}: {cell.value!r} for an empty field")
            elif r == 1 or cell.data_type == "s":
                if unescaped(cell.value) != field:
                    failures.append(f"{where}: text {cell.value!r}, wanted {field!r}")
                if r == 1 and not cell.font.b:
                    failures.append(f"{where}: header cell not bold")
            elif cell.data_type == "n" and not isinstance(cell.value, datetime.timedelta):
                numeric_columns.add(c)
                plain = re.fullmatch(r"-?\d+(\.\d+)?", field)
                if plain and not close(cell.value, float(field)):
                    failures.append(f"{where}: {cell.value!r} read from {field!r}")
        if r == 1:
            for c in range(1, len(record) + 1):
                w = widths.get(c)
                if w is None or not (DEFAULT_WIDTH <= w[0] <= 60) or not w[1]:
                    failures.append(f"{label}: width of column {c} {w}")
    # A column is converted completely or not at all: beside a plain number there is no text with digits
    # that reads as a plain number.
    for c in numeric_columns:
        for r, record in enumerate(records[1:], start=2):
            field = record[c - 1] if c <= len(record) else ""
            cell = ws.cell(r, c)
            if cell.data_type == "s" and re.fullmatch(r"-?\d+(\.\d+)?", field):
                failures.append(f"{label} {cell.coordinate}: {field!r} left as text in a converted column")


def check_libreoffice(work, books, failures):
    """books: {xlsx path: (rows, label)}, a cell None where nothing is expected. LibreOffice must show every
    cell as its number format says, and keep numbers as numbers and texts as texts when it saves again."""
    import openpyxl

    shown_dir, saved_dir = os.path.join(work, "lo-shown"), os.path.join(work, "lo-saved")
    flt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,1"
    for outdir, target in ((shown_dir, flt), (saved_dir, "xlsx")):
        run = harness.libreoffice(work, target, outdir, books, TIMEOUT)
        if run.returncode != 0:
            failures.append(f"LibreOffice --convert-to {target.split(':')[0]} failed: {run.stderr[-300:]!r}")
            return
    for path, (rows, label) in books.items():
        # LibreOffice names the file of one sheet "<base>-<sheet>.csv".
        base = os.path.splitext(os.path.basename(path))[0]
        shown_path = os.path.join(shown_dir, base + "-" + base[:31] + ".csv")
        saved_path = os.path.join(saved_dir, os.path.basename(path))
        if not os.path.exists(shown_path) or not os.path.exists(saved_path):
            failures.append(f"LibreOffice could not read {label}")
            continue
        with open(shown_path, newline="", encoding="utf-8") as f:
            shown = list(csv.reader(f))
        saved = openpyxl.load_workbook(saved_path).worksheets[0]
        for r, row in enumerate(rows, start=1):
            got_row = shown[r - 1] if r - 1 < len(shown) else []
            for c, cell in enumerate(row, start=1):
                if cell is None:
                    continue
                kind, value, _, want = cell
                if kind == "text":
                    value = want = value.replace("\r\n", "\n")  # LibreOffice keeps a line break as LF
                if kind == "date" and value < 61:
                    # LibreOffice's calendar has no 1900-02-29, so it shows serials below 61 a day earlier.
                    shown_day = datetime.date(1899, 12, 31) + datetime.timedelta(days=int(value) - 1)
                    want = shown_day.isoformat() + want[10:]
                got = got_row[c - 1] if c - 1 < len(got_row) else ""
                if got != want:
                    failures.append(f"LibreOffice {label} row {r} column {c} shows {got!r}, wanted {want!r}")
                s = saved.cell(r, c)
                if kind == "text" and (s.data_type != "s" or unescaped(s.value) != value):
                    failures.append(f"LibreOffice {label} {s.coordinate}: {s.value!r} ({s.data_type}), wanted text "
                                    f"{value!r}")
                if kind == "number" and not close(serial_of(s.value), value) or \
                        kind == "date" and value >= 61 and not close(serial_of(s.value), value):
                    failures.append(f"LibreOffice {label} {s.coordinate}: {s.value!r}, wanted {value!r}")


def check_zip(path, label, failures):
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
        if bad:
            failures.append(f"{label}: bad zip entry {bad}")
    except zipfile.BadZipFile as e:
        failures.append(f"{label}: not a zip file ({e})")


def listing(folder):
    return sorted(os.listdir(folder))


def check_cancel(exe, work, inputs, failures):
    """Every point at which a run can be cancelled leaves the output folder as it was."""
    last_cancel = None
    for n in range(1, 200):
        out = tempfile.mkdtemp(prefix="cancel-", dir=work)
        code, doc = run_probe(exe, work, out, inputs, cancel_after=n)
        if code == 0:
            if last_cancel is None:
                failures.append("cancel: the first call to isCancelled did not cancel")
            if len(doc.get("outputs", [])) != len(inputs):
                failures.append(f"cancel: an uncancelled run wrote {doc.get('outputs')}")
            shutil.rmtree(out, ignore_errors=True)
            return
        if "cancel" not in doc.get("error", "").lower():
            failures.append(f"cancel after {n}: {doc}")
        left = listing(out)
        if left:
            failures.append(f"cancel after {n} calls left {left}")
        last_cancel = n
        shutil.rmtree(out, ignore_errors=True)
    failures.append("cancel: the run was still cancelled after 199 calls")


def check_refusals(exe, work, good, failures):
    # A folder given as input is skipped with a reason; alone, it fails the run and nothing is written.
    folder_input = os.path.join(work, "folder.csv")
    os.makedirs(folder_input, exist_ok=True)
    out = tempfile.mkdtemp(prefix="refuse-", dir=work)
    code, doc = run_probe(exe, work, out, [folder_input, good])
    skipped = doc.get("skipped", [])
    if code != 0 or len(skipped) != 1 or skipped[0]["file"] != "folder.csv" or not skipped[0]["reason"]:
        failures.append(f"folder input not skipped with a reason: {doc}")
    if len(doc.get("outputs", [])) != 1:
        failures.append(f"folder beside a good input: outputs {doc.get('outputs')}")
    if listing(folder_input):
        failures.append("the folder given as input was changed")
    out2 = tempfile.mkdtemp(prefix="refuse-", dir=work)
    code, doc = run_probe(exe, work, out2, [folder_input])
    if code == 0 or doc.get("error") != "None of the files could be read: Corvalen could not read folder.csv: it is a folder.":
        failures.append(f"a folder alone: {doc}")
    if listing(out2):
        failures.append(f"a folder alone left {listing(out2)}")
    # An existing file of the output's name is kept; the output takes a free name.
    out3 = tempfile.mkdtemp(prefix="taken-", dir=work)
    base = os.path.splitext(os.path.basename(good))[0]
    taken = os.path.join(out3, base + ".xlsx")
    with open(taken, "wb") as f:
        f.write(b"keep me")
    code, doc = run_probe(exe, work, out3, [good, good])
    with open(taken, "rb") as f:
        kept = f.read()
    if kept != b"keep me":
        failures.append("an existing output name was overwritten")
    names = sorted(os.path.basename(o["path"]) for o in doc.get("outputs", []))
    if code != 0 or names != [f"{base} (2).xlsx", f"{base} (3).xlsx"]:
        failures.append(f"outputs beside an existing name: {names} {doc.get('error')}")
    if listing(out3) != sorted([base + ".xlsx", f"{base} (2).xlsx", f"{base} (3).xlsx"]):
        failures.append(f"output folder holds {listing(out3)}")


def main():
    args = harness.arguments()
    status = harness.require("openpyxl", "soffice")
    if status is not None:
        return status
    work = harness.work_folder(args, "convert-csv")
    failures, notes = [], []

    inputs_dir = os.path.join(work, "in")
    os.makedirs(inputs_dir)
    cases = dialect_cases()
    for case in cases:
        with open(os.path.join(inputs_dir, case.name), "wb") as f:
            f.write(case.data)
    out = os.path.join(work, "out")
    code, report = run_probe(args.probe, work, out, [os.path.join(inputs_dir, c.name) for c in cases])
    if code != 0:
        print("FAIL: convert-csv run:", report)
        return 1
    outputs = {os.path.basename(o["path"]): o["description"] for o in report["outputs"]}
    if report["summary"] != f"Wrote {len(cases)} workbook(s)." or report["skipped"]:
        failures.append(f"summary {report['summary']!r}, skipped {report['skipped']}")
    if report["counters"].get("files") != len(cases) or \
            report["counters"].get("rows") != sum(len(c.rows) for c in cases):
        failures.append(f"counters {report['counters']}")
    books = {}
    for case in cases:
        name = case.base + ".xlsx"
        path = os.path.join(out, name)
        if name not in outputs:
            failures.append(f"{case.name}: no output {name} in {sorted(outputs)}")
            continue
        if outputs[name] != case.description:
            failures.append(f"{case.name}: description {outputs[name]!r}, wanted {case.description!r}")
        for severity, message in case.notes:
            if not any(n["severity"] == severity and n["file"] == case.name and n["message"] == message
                       and n.get("sheet") == case.base for n in report["notes"]):
                failures.append(f"{case.name}: no {severity} note {message!r}")
        check_zip(path, case.name, failures)
        check_workbook_openpyxl(path, case.base, case.rows, case.widths, case.name, failures)
        books[path] = (case.rows, case.name)

    corpus_dir = os.path.join(args.corpus, "csv")
    if os.path.isdir(corpus_dir):
        corpus_out = os.path.join(work, "corpus-out")
        present = [c for c in CORPUS if os.path.exists(os.path.join(corpus_dir, c[0]))]
        code, creport = run_probe(args.probe, work, corpus_out, [os.path.join(corpus_dir, c[0]) for c in present])
        if code != 0:
            failures.append(f"corpus run: {creport}")
        else:
            cout = {os.path.basename(o["path"]): o["description"] for o in creport["outputs"]}
            for name, encoding, delimiter, description, exact in present:
                label = "corpus " + name
                xlsx = os.path.splitext(name)[0] + ".xlsx"
                if xlsx not in cout:
                    failures.append(f"{label}: no output ({creport['skipped']})")
                    continue
                if description not in cout[xlsx]:
                    failures.append(f"{label}: description {cout[xlsx]!r}, wanted {description!r}")
                with open(os.path.join(corpus_dir, name), "rb") as f:
                    records = reference_records(f.read(), encoding, delimiter)
                path = os.path.join(corpus_out, xlsx)
                check_zip(path, label, failures)
                check_corpus_workbook(path, records, exact, label, failures)
                # Only the exact cells are compared with LibreOffice; the rest must merely open.
                width = max(len(x) for x in records)
                books[path] = ([[exact.get((r, c)) for c in range(1, width + 1)]
                                for r in range(1, len(records) + 1)], label)
    else:
        notes.append(f"corpus folder {corpus_dir} is absent: corpus files not converted")

    check_libreoffice(work, books, failures)

    good = os.path.join(inputs_dir, cases[0].name)
    check_cancel(args.probe, work, [good, os.path.join(inputs_dir, cases[1].name)], failures)
    check_refusals(args.probe, work, good, failures)

    return harness.finish(failures, work, "converted workbooks read back with the decided types", notes)


if __name__ == "__main__":
    sys.exit(main())
