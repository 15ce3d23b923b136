"""A workbook whose first worksheet is replaced by its identity transform opens in LibreOffice
with the same values as the original."""

import datetime
import glob
import json
import os
import posixpath
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

from support import harness

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CORPUS_FILES = 8
# Corpus files whose originals LibreOffice reads differently from what the cell holds.
KNOWN = {
    # A cell of type inlineStr holding both a v and an is: LibreOffice shows the v, while the
    # cell XML writes the inline string alone (the text the cell's type names).
    "calamine__inlineStr_with_value.xlsx",
}


def first_sheet(path):
    """The name and part path of the workbook's first sheet, or None."""
    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}
        root_rels = ET.fromstring(z.read(names["_rels/.rels"]))
        wb_part = next(r.get("Target") for r in root_rels.iter(PKG + "Relationship")
                       if r.get("Type", "").endswith("/officeDocument")).lstrip("/")
        workbook = ET.fromstring(z.read(names[wb_part.lower()]))
        rels_path = posixpath.join(posixpath.dirname(wb_part), "_rels", posixpath.basename(wb_part) + ".rels")
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read(names[rels_path.lower()])).iter(PKG + "Relationship")}
        sheet = next(workbook.iter(MAIN + "sheet"), None)
        if sheet is None:
            return None
        target = rels.get(sheet.get(REL + "id"))
        if target is None:
            return None
        part = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(posixpath.dirname(wb_part), target))
        if not part.lower().startswith("xl/worksheets/"):
            return None
        return sheet.get("name"), names.get(part.lower(), part)


def replaced(original, part, data, out):
    with zipfile.ZipFile(original) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            dst.writestr(info.filename, data if info.filename == part else src.read(info.filename))


def to_csv(work, paths, outdir):
    """Converts every path in one LibreOffice run; the CSV bytes by path (None when it failed)."""
    harness.libreoffice(work, "csv", outdir, paths, 900)
    result = {}
    for path in paths:
        csv = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".csv")
        result[path] = open(csv, "rb").read() if os.path.exists(csv) else None
    return result


def generated(work):
    """Small workbooks written by openpyxl and by hand: numbers, strings, dates, formulas, a shared group."""
    import openpyxl

    books = []
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for r in range(1, 40):
        ws.cell(r, 1, r * 1.5)
        ws.cell(r, 2, "text %d & <more>" % r)
        ws.cell(r, 3, datetime.date(2020, 1, 1) + datetime.timedelta(days=r))
        ws.cell(r, 4, "=A%d*2" % r)
        ws.cell(r, 5, r % 2 == 0)
    ws.merge_cells("F1:G2")
    path = os.path.join(work, "openpyxl.xlsx")
    wb.save(path)
    books.append(path)
    # A hand-written package with shared strings, a shared-formula group and inline strings.
    sheet = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
             + "".join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>%s</row>'
                       % (r, r, r, r, r % 2,
                          '<c r="C%d"><f t="shared" ref="C1:C5" si="0">A1+1</f><v>%d</v></c>' % (r, r + 1) if r == 1
                          else '<c r="C%d"><f t="shared" si="0"/><v>%d</v></c>' % (r, r + 1))
                       for r in range(1, 6))
             + '<row r="7"><c r="A7" t="inlineStr"><is><t>inline</t></is></c></row></sheetData></worksheet>')
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Shared" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="2"><si><t>even</t></si><si><t>odd</t></si></sst>',
        "xl/worksheets/sheet1.xml": sheet,
    }
    path = os.path.join(work, "shared.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    books.append(path)
    return books


def main():
    args = harness.arguments()

    status = harness.require("openpyxl", "soffice")
    if status is not None:
        return status
    work = harness.work_folder(args, "transform-identity")

    books = generated(work)
    if args.corpus and os.path.isdir(os.path.join(args.corpus, "xlsx")):
        books += sorted(glob.glob(os.path.join(args.corpus, "xlsx", "*.xlsx")))[:CORPUS_FILES]

    failures, pairs = [], []
    for book in books:
        if os.path.basename(book) in KNOWN:
            continue
        try:
            found = first_sheet(book)
        except (KeyError, StopIteration, ET.ParseError, zipfile.BadZipFile):
            found = None
        if found is None:
            continue
        name, part = found
        run = subprocess.run([args.probe, "transform", book, name, "--context", "{}"], capture_output=True)
        if run.returncode != 0:
            if book.startswith(work):
                failures.append("%s: the probe failed: %s" % (book, run.stdout.decode(errors="replace")))
            continue  # a corpus file the engine refuses is not this test's concern
        result = json.loads(run.stdout)
        stem = os.path.splitext(os.path.basename(book))[0]
        original = os.path.join(work, "in", stem + ".xlsx")
        os.makedirs(os.path.dirname(original), exist_ok=True)
        shutil.copyfile(book, original)
        copy = os.path.join(work, "in", stem + ".identity.xlsx")
        replaced(book, part, result["xml"].encode("utf-8"), copy)
        pairs.append((book, original, copy))

    csv = to_csv(work, [p for _, o, c in pairs for p in (o, c)], os.path.join(work, "csv"))
    checked = 0
    for book, original, copy in pairs:
        before, after = csv[original], csv[copy]
        if before is None:
            continue  # LibreOffice cannot read the original either
        checked += 1
        if after is None:
            failures.append("%s: LibreOffice could not open the transformed copy" % book)
        elif after != before:
            failures.append("%s: values differ\n--- original\n%s\n--- transformed\n%s"
                            % (book, before.decode(errors="replace")[:2000], after.decode(errors="replace")[:2000]))

    if checked == 0:
        failures.append("no workbook compared")
    return harness.finish(failures, work, "%d workbooks compared" % checked)


if __name__ == "__main__":
    sys.exit(main())
