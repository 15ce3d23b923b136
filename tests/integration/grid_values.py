"""engine-probe grid against openpyxl: every cell's value, on generated and real workbooks.

Workbooks generated here with openpyxl (numbers, texts, Booleans, dates, times, durations,
formulas given cached values afterwards, a shared-formula group, several sheets) and every
workbook of the corpus xlsx/ folder that openpyxl reads: for each worksheet, `engine-probe grid`
must give every cell that openpyxl reads a value for, with the same value (numbers compared as
numbers, dates and times as serials), no cell openpyxl leaves empty, and formulas as openpyxl
reads them (shared-formula children moved like openpyxl moves them). Files openpyxl cannot read
are listed and skipped.
"""
import datetime
import resource
import json
import math
import os
import re
import shutil
import sys
import warnings
import zipfile

from support import harness

TIMEOUT = 120
LINE_ENDS = [0]  # texts that differed only by CR LF against LF
DATE_TEXT = re.compile(r"^(-?\d{4,})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2}))?$")
CLOCK_TEXT = re.compile(r"^(\d+):(\d{2}):(\d{2})$")


def unlimited_memory():
    _, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))


def probe_grid(probe, path, sheet):
    run = probe.run(["grid", path, sheet], TIMEOUT)
    if run.returncode not in (0, 1):
        raise AssertionError(f"grid exited {run.returncode}: {run.stderr.decode(errors='replace')[-300:]}")
    doc = json.loads(run.stdout)
    if run.returncode == 1:
        return None, doc.get("error")
    return doc["cells"], None


def serial_of_text(text, epoch):
    """The serial our date, time or duration text stands for, or None."""
    m = DATE_TEXT.match(text)
    if m:
        y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
        seconds = 0
        if m.group(4):
            seconds = int(m.group(4)) * 3600 + int(m.group(5)) * 60 + int(m.group(6))
        if y == 1900 and mo == 1 and d == 0:
            days = 0
        else:
            try:
                days = (datetime.date(y, mo, d) - epoch).days
            except ValueError:
                if (y, mo, d) == (1900, 2, 29):
                    return 60 + seconds / 86400
                return None
            if epoch == datetime.date(1899, 12, 30) and days < 61:
                days -= 1  # the serials before 1900-03-01 count the missing 1900-02-29
        return days + seconds / 86400
    m = CLOCK_TEXT.match(text)
    if m:
        return (int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))) / 86400
    return None


def their_serial(value, epoch):
    from openpyxl.utils.datetime import to_excel
    if isinstance(value, datetime.timedelta):
        return value.total_seconds() / 86400
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6) / 86400
    epoch_dt = datetime.datetime.combine(epoch, datetime.time())
    if epoch == datetime.date(1899, 12, 30):
        return to_excel(value)
    return to_excel(value, epoch_dt)


def same_value(ours, theirs, epoch):
    """None when they agree, else a description of the difference."""
    text = ours["value"]
    if isinstance(theirs, bool):
        return None if text == ("TRUE" if theirs else "FALSE") else f"Boolean {theirs} read as {text!r}"
    if isinstance(theirs, (int, float)):
        try:
            number = float(text)
        except ValueError:
            number = serial_of_text(text, epoch)
            if number is None:
                return f"number {theirs!r} read as {text!r}"
            return None if abs(number - theirs) <= 0.5 / 86400 + 1e-9 else f"number {theirs!r} read as date {text!r}"
        if math.isnan(number) and isinstance(theirs, float) and math.isnan(theirs):
            return None
        return None if number == float(theirs) else f"number {theirs!r} read as {text!r}"
    if isinstance(theirs, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        expected = their_serial(theirs, epoch)
        try:
            number = float(text)
        except ValueError:
            number = serial_of_text(text, epoch)
        if number is None:
            return f"date {theirs!r} read as {text!r}"
        return None if abs(number - expected) <= 0.5 / 86400 + 1e-9 else f"date {theirs!r} (serial {expected}) read as {text!r}"
    equal, line_ends = same_text(text, str(theirs))
    LINE_ENDS[0] += line_ends
    return None if equal else f"text {str(theirs)!r} read as {text!r}"


def formula_text(cell):
    """The formula openpyxl reads, without its '=', or None for a cell without one."""
    if cell.data_type != "f":
        return None
    value = cell.value
    text = getattr(value, "text", None)  # an array formula object, in newer openpyxl
    if isinstance(text, str):
        value = text
    if isinstance(value, str) and value.startswith("="):
        return value[1:]
    return None


def same_text(ours, theirs):
    """Our push parser keeps line ends as the file wrote them, while openpyxl's XML parser turns
    CR LF into LF (XML's end-of-line handling); that one difference is allowed here and counted."""
    if ours == theirs:
        return True, False
    return ours.replace("\r\n", "\n") == theirs, True


def compare_workbook(probe, path, failures, skipped):
    import openpyxl
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            values = openpyxl.load_workbook(path, data_only=True)
            formulas = openpyxl.load_workbook(path, data_only=False)
    except Exception as e:  # openpyxl raises many kinds on files it cannot read
        skipped.append(f"{os.path.basename(path)}: {type(e).__name__}: {str(e)[:100]}")
        return 0
    epoch = values.epoch.date()
    checked = 0
    name = os.path.basename(path)
    for ws in values.worksheets:
        cells, error = probe_grid(probe, path, ws.title)
        if error is not None:
            failures.append(f"{name} / {ws.title}: {error}")
            continue
        ours = {c["ref"]: c for c in cells}
        refs = [c["ref"] for c in cells]
        if len(refs) != len(set(refs)):
            # A sheet listing one cell twice: openpyxl keeps the later one, as the row index does.
            ours = {}
            for c in cells:
                ours[c["ref"]] = c
        # The cells openpyxl stored; iter_rows would walk the whole declared dimension.
        theirs = {c.coordinate: c.value for c in ws._cells.values() if c.value is not None}
        # openpyxl empties every cell of a merged range but its first; what the file holds there
        # is not known to it.
        covered = {c.coordinate for c in ws._cells.values() if type(c).__name__ == "MergedCell"}
        for ref, value in theirs.items():
            checked += 1
            if ref not in ours:
                failures.append(f"{name} / {ws.title} {ref}: openpyxl reads {value!r}, the grid has no cell")
                continue
            problem = same_value(ours[ref], value, epoch)
            if problem:
                failures.append(f"{name} / {ws.title} {ref}: {problem}")
        for ref, c in ours.items():
            if ref not in theirs and ref not in covered and c["value"] != "":
                failures.append(f"{name} / {ws.title} {ref}: the grid reads {c['value']!r}, openpyxl nothing")
        for cell in formulas[ws.title]._cells.values():
            expected = formula_text(cell)
            if expected is None:
                continue
            got = ours.get(cell.coordinate, {}).get("formula")
            equal, line_ends = same_text(got or "", expected)
            LINE_ENDS[0] += line_ends
            if got is None or not equal:
                failures.append(f"{name} / {ws.title} {cell.coordinate}: formula {expected!r} read as {got!r}")
    return checked


def read_workbook(probe, path, failures):
    """With the outside readers off: the grid of every worksheet the driver lists, each read to its
    end without a fault; the number of cells read."""
    run = probe.run(["workbook", path], TIMEOUT)
    if run.returncode not in (0, 1):
        failures.append(f"{os.path.basename(path)}: workbook exited {run.returncode}: {run.stderr.decode(errors='replace')[-300:]}")
        return 0
    doc = json.loads(run.stdout)
    cells = 0
    for sheet in doc.get("sheets", []):
        if sheet["kind"] != "worksheet":
            continue
        try:
            grid, _ = probe_grid(probe, path, sheet["name"])
        except (AssertionError, ValueError) as e:
            failures.append(f"{os.path.basename(path)} / {sheet['name']}: {e}")
            continue
        cells += len(grid or [])
    return cells


def patch_sheet(path, part, replacements):
    """Rewrites one part of a package with (pattern, replacement) pairs, each required to match."""
    with zipfile.ZipFile(path) as z:
        items = [(info, z.read(info.filename)) for info in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == part:
                text = data.decode()
                for pattern, replacement in replacements:
                    text, n = re.subn(pattern, replacement, text)
                    if n == 0:
                        raise AssertionError(f"pattern {pattern!r} did not match in {part}")
                data = text.encode()
            z.writestr(info.filename, data)


def generate(work):
    """Workbooks made by openpyxl, with cached formula values and a shared group patched in."""
    import openpyxl
    paths = []
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Numbers"
    numbers = [0, 1, -7, 42, 2.5, 0.1 + 0.2, 1 / 3, 1e-7, 1.2345678901234567e17, 2 ** 60, -0.5, 999999999999999,
               1e15, 123456.789, 6.02214076e23]
    for i, x in enumerate(numbers, start=1):
        ws.cell(row=i, column=1, value=x)
        ws.cell(row=i, column=3, value=i * 10)
    ws["B1"] = True
    ws["B2"] = False
    ws["D1"] = "=A2+C2"
    ws["D2"] = '=A4&"x"'
    ws["D3"] = "=C1*2"
    ws["D4"] = "=C2*2"
    ws["D5"] = "=C3*2"

    texts = wb.create_sheet("Texts & more")
    # (openpyxl writes an underscore escape such as _x0041_ unprotected, so none is among these.)
    samples = ["plain", " spaced ", "a&b<c>\"d'", "Ünïcödé 日本語 😀", "line\nbreak", "12", "TRUE", "#N/A", "a_b_x",
               "=not a formula"]
    for i, s in enumerate(samples, start=1):
        texts.cell(row=i, column=2, value=s)
    texts["A20"] = "far below"
    texts["XFD1"] = "last column"

    dates = wb.create_sheet("Dates")
    dates["A1"] = datetime.datetime(2024, 1, 31, 13, 45, 10)
    dates["A2"] = datetime.date(1999, 12, 31)
    dates["A3"] = datetime.time(18, 0, 0)
    dates["A4"] = datetime.datetime(1900, 3, 1)
    dates["A5"] = datetime.timedelta(hours=36, minutes=30)
    dates["A5"].number_format = "[h]:mm:ss"
    dates["A6"] = 45000
    dates["A6"].number_format = "yyyy-mm-dd"
    dates["A7"] = 0.25
    dates["A7"].number_format = "h:mm"
    dates["B1"] = 45000.75
    dates["B1"].number_format = "0.00"
    wb.create_sheet("Empty")
    first = os.path.join(work, "generated.xlsx")
    wb.save(first)
    part = "xl/worksheets/sheet1.xml"
    patch_sheet(first, part, [
        (r"<c r=\"D1\"><f>A2\+C2</f><v\s*/?>(</v>)?", "<c r=\"D1\"><f>A2+C2</f><v>21</v>"),
        (r"<c r=\"D2\"><f>(.*?)</f><v\s*/?>(</v>)?", "<c r=\"D2\" t=\"str\"><f>\\1</f><v>42x</v>"),
        (r"<c r=\"D3\"><f>C1\*2</f><v\s*/?>(</v>)?",
         "<c r=\"D3\"><f t=\"shared\" ref=\"D3:D5\" si=\"0\">C1*2</f><v>20</v>"),
        (r"<c r=\"D4\"><f>C2\*2</f><v\s*/?>(</v>)?", "<c r=\"D4\"><f t=\"shared\" si=\"0\"/><v>40</v>"),
        (r"<c r=\"D5\"><f>C3\*2</f><v\s*/?>(</v>)?", "<c r=\"D5\"><f t=\"shared\" si=\"0\"/><v>60</v>"),
    ])
    paths.append(first)

    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Mac"
    ws["A1"] = datetime.datetime(2020, 2, 29, 6, 0, 0)
    ws["A2"] = datetime.date(1904, 1, 1)
    ws["B1"] = "text"
    ws["B2"] = 3.75
    second = os.path.join(work, "generated-1904.xlsx")
    wb.save(second)
    paths.append(second)
    return paths


def main():
    args = harness.arguments()
    status = harness.require("openpyxl")
    if status is not None:
        return status
    # openpyxl can take a great deal of memory on a large sheet; fail rather than swap.
    # Only openpyxl's side is bounded: the probe (sanitizer builds map huge shadow regions) gets
    # the limit lifted again.
    _, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30 if hard == resource.RLIM_INFINITY else min(4 << 30, hard), hard))
    work = harness.work_folder(args, "grid-values")
    failures, skipped = [], []
    checked = 0
    generated = generate(work)
    compare = compare_workbook if harness.outside_readers() else lambda probe, path, failures, _: read_workbook(probe, path, failures)
    probe = harness.ProbeBatch(args.probe, preexec_fn=unlimited_memory)
    for path in generated:
        n = compare(probe, path, failures, skipped)
        if n == 0:
            failures.append(f"{os.path.basename(path)}: no cells compared")
        checked += n
    corpus = os.path.join(args.corpus, "xlsx")
    files = 0
    if os.path.isdir(corpus):
        for entry in sorted(os.listdir(corpus)):
            if entry.lower().endswith((".xlsx", ".xlsm")):
                files += 1
                checked += compare(probe, os.path.join(corpus, entry), failures, skipped)
    failures += probe.close()
    print(f"{len(generated)} generated and {files} corpus workbooks, {checked} cells "
          + ("compared" if harness.outside_readers() else "read by the driver alone"))
    if LINE_ENDS[0]:
        print(f"{LINE_ENDS[0]} texts differed only by CR LF (kept by our parser) against LF")
    if skipped:
        print("openpyxl could not read (skipped):")
        for s in skipped:
            print("  " + s)
    for f in failures[:200]:
        print("FAIL " + f)
    if len(failures) > 200:
        print(f"... and {len(failures) - 200} more")
    if failures:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
