"""engine-probe copy-sheets against independent readers.

Workbooks made here with openpyxl (charts, an image, a table, comments, merged cells, conditional
formats, data validations, hyperlinks, defined names), by hand (a shared-formula group reading
another sheet), re-saved by LibreOffice (its own chart, comment and table XML), and a few corpus
workbooks of other producers are copied sheet for sheet into new workbooks. Each copy must pass
the zip checks, resolve every relationship, give every part a content type, open in openpyxl and
in LibreOffice, hold the same values (LibreOffice recalculates every formula on load, through a
profile setting that a poisoned cached value proves to be in force), the same formulas, charts,
images, tables, comments, merged cells, validations, conditional formats and links as its source.
Threaded comments must come through as notes holding the thread's text. Three workbooks with the
same sheet, table and defined names merge into one workbook where the later ones are renamed and
their formulas (cells and chart series) follow the new names; so do a shared-formula group reading
a renamed sheet and corpus sheets of the same name. Copies of workbooks that pass the Open XML SDK
schema validator must pass it too.
"""
import csv
import json
import os
import posixpath
import re
import shutil
import struct
import subprocess
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile
import zlib

from support import harness

TIMEOUT = 600

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
SHEET_REF = re.compile(r"(?:'((?:[^']|'')+)'|([^\W\d][\w.]*))!")

# Corpus workbooks copied on their own: small, of several producers (files written by the
# xlsxwriter family among them), holding charts, images, tables, comments, shared formulas,
# merged cells, validations and formulas across sheets.
CORPUS = [
    "rxlsxw__chart_doughnut01.xlsx",
    "rxlsxw__outline06.xlsx",
    "rxlsxw__background02.xlsx",
    "calamine__nonstandard-xml-ns-prefix.xlsx",
    "closedxml__PreserveCharts_inputfile.xlsx",
    "calamine__table_with_absolute_paths.xlsx",
    "frictionless__fixtures_template.xlsx",
    "sheetjs__1900.xlsx",
    "calamine__issue_261_fixed_by_excel.xlsx",
    "phpss__colortabs.xlsx",
    "poi__64759.xlsx",
    "poi__right-to-left.xlsx",
    "poi__47504.xlsx",
]

# Corpus workbooks merged together: two of them have a sheet Sheet1, the second one with a chart on it.
CORPUS_MERGE = ["sheetjs__1900.xlsx", "rxlsxw__chart_doughnut01.xlsx", "rxlsxw__outline06.xlsx"]

# Copies whose checks differ for a reason of the readers rather than of the copy, by file and check.
KNOWN = {
    "closedxml__PreserveCharts_inputfile.xlsx": {
        "values": "its cells hold RANDBETWEEN, which gives new numbers on every recalculation",
    },
}

# Everything in the generated workbooks can travel with its sheet, so their copies must not
# report anything left behind.
QUIET_SEVERITIES = {"dropped", "warning"}

# Kinds of related parts reached from a sheet that a copy must carry along.
CARRIED = ("drawing", "chart", "image", "table", "comments", "vmlDrawing")

CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"

# Makes LibreOffice recalculate every formula of every file it loads, so copied formulas are
# computed afresh rather than shown with the values stored beside them.
RECALC_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""


# ---------------------------------------------------------------------------------------------
# Inputs


def write_png(path, width=6, height=4):
    rows = b"".join(b"\x00" + bytes([200, 40, 30]) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def add_name(wb, name, text, sheet=None):
    """A defined name, workbook-wide or local to the worksheet at position sheet."""
    from openpyxl.workbook.defined_name import DefinedName

    if hasattr(wb.defined_names, "definedName"):
        wb.defined_names.append(DefinedName(name, localSheetId=sheet, attr_text=text))
    elif sheet is None:
        wb.defined_names[name] = DefinedName(name, attr_text=text)
    else:
        wb.worksheets[sheet].defined_names[name] = DefinedName(name, attr_text=text)


def report_workbook(path, png, regions, base, step, rate):
    """Data (a table Sales with a chart, an image, a comment, a merge, a conditional format,
    a validation and a web link) and Summary (formulas on Data, the table and defined names)."""
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.drawing.image import Image
    from openpyxl.formatting.rule import CellIsRule
    from openpyxl.styles import PatternFill
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.table import Table, TableStyleInfo

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Region", "Amount", "Units"])
    for i, region in enumerate(regions):
        ws.append([region, base + i * step, i + 1])
    last = len(regions) + 1
    ws.add_table(Table(displayName="Sales", ref="A1:C%d" % last,
                       tableStyleInfo=TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)))
    ws["E1"] = "merged"
    ws.merge_cells("E1:F2")
    ws.conditional_formatting.add("B2:B%d" % last, CellIsRule(operator="greaterThan", formula=[str(base + step)],
                                                               fill=PatternFill("solid", start_color="FFFF00")))
    validation = DataValidation(type="list", formula1='"%s"' % ",".join(regions), allow_blank=True)
    ws.add_data_validation(validation)
    validation.add("A2:A%d" % last)
    ws["H1"] = "site"
    ws["H1"].hyperlink = "https://example.com/report?q=1&r=2"
    ws["H2"] = "mail"
    ws["H2"].hyperlink = "mailto:team@example.com"
    ws["A2"].comment = Comment("checked by Ann", "Ann")
    ws["B3"].comment = Comment("estimate <rough> & early", "Bo")
    ws.add_image(Image(png), "J2")
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=last), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=last))
    ws.add_chart(chart, "J8")

    summary = wb.create_sheet("Summary")
    summary["A1"] = "total"
    summary["B1"] = "=SUM(Sales[Amount])"
    summary["A2"] = "first"
    summary["B2"] = "=Data!B2*Rate"
    summary["A3"] = "units"
    summary["B3"] = "=SUM(Data!C2:C%d)+Same" % last
    summary["A4"] = "local"
    summary["B4"] = "=Local*2"
    summary["A5"] = "count"
    summary["B5"] = "=ROWS(Sales[Region])&\" regions\""
    add_name(wb, "Rate", rate)
    add_name(wb, "Same", "0.5")
    add_name(wb, "Local", "Summary!$B$1", sheet=1)
    wb.save(path)


def calc_workbook(path):
    """Formulas in both directions between two sheets, a chart on one sheet of the other's data, a note."""
    import openpyxl
    from openpyxl.chart import LineChart, Reference
    from openpyxl.comments import Comment

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Calc"
    for r in range(1, 11):
        ws.cell(r, 1, r)
        ws.cell(r, 2, "=A%d*3+'Other sheet'!$A$1" % r)
        ws.cell(r, 3, "=B%d+1" % r)
    other = wb.create_sheet("Other sheet")
    other["A1"] = 7
    other["B1"] = "=SUM(Calc!B1:B10)"
    other["A3"] = "text"
    other["A3"].comment = Comment("a note on text", "Cy")
    chart = LineChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=10))
    other.add_chart(chart, "D2")
    wb.save(path)


def package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def shared_workbook(path, scale):
    """A hand-written package: a shared-formula group on Shared reading Inputs, with stored values."""
    rows = []
    for r in range(1, 7):
        formula = ('<f t="shared" ref="B1:B6" si="0">Inputs!A1*2+A1</f>' if r == 1 else '<f t="shared" si="0"/>')
        rows.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d">%s<v>%d</v></c></row>'
                    % (r, r, r, r, formula, r * scale * 2 + r))
    shared = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
              + "".join(rows) + '<row r="8"><c r="A8" t="s"><v>0</v></c><c r="B8"><f>SUM(B1:B6)</f><v>%d</v></c>'
              '</row></sheetData></worksheet>' % (42 * scale + 21))
    inputs = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
              + "".join('<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r * scale) for r in range(1, 7))
              + '</sheetData></worksheet>')
    ns_ct = "http://schemas.openxmlformats.org/package/2006/content-types"
    ns_rel = "http://schemas.openxmlformats.org/package/2006/relationships"
    office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    sheet_ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
    package(path, {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="%s">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%s"/>'
        '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="%s"/>'
        '<Override PartName="/xl/sharedStrings.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '</Types>' % (ns_ct, sheet_ct, sheet_ct),
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s"><Relationship Id="rId1" '
        'Type="%sofficeDocument" Target="xl/workbook.xml"/></Relationships>' % (ns_rel, office),
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook '
        'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s"><sheets>'
        '<sheet name="Shared" sheetId="1" r:id="rId1"/><sheet name="Inputs" sheetId="2" r:id="rId2"/>'
        '</sheets></workbook>' % office.rstrip("/"),
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">'
        '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="%sworksheet" Target="worksheets/sheet2.xml"/>'
        '<Relationship Id="rId3" Type="%ssharedStrings" Target="sharedStrings.xml"/></Relationships>'
        % (ns_rel, office, office, office),
        "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst '
        'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">'
        '<si><t>sum</t></si></sst>',
        "xl/worksheets/sheet1.xml": shared,
        "xl/worksheets/sheet2.xml": inputs,
    })


def poisoned_workbook(path):
    """A formula 1+1 stored with the value 5: LibreOffice shows 2 only when it recalculates."""
    office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    package(path, {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types '
        'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
        'Type="%sofficeDocument" Target="xl/workbook.xml"/></Relationships>' % office,
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook '
        'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s"><sheets>'
        '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % office.rstrip("/"),
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
        'Type="%sworksheet" Target="worksheets/sheet1.xml"/></Relationships>' % office,
        "xl/worksheets/sheet1.xml": '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<sheetData><row r="1"><c r="A1"><f>1+1</f><v>5</v></c></row></sheetData></worksheet>',
    })


# ---------------------------------------------------------------------------------------------
# LibreOffice


def soffice_run(work, target, outdir, paths):
    return harness.libreoffice(work, target, outdir, paths, TIMEOUT, settings=RECALC_PROFILE)


def resave_with_libreoffice(work, inputs_dir, made, stems):
    """Saves the inputs `stems` again through LibreOffice as made["lo_" + stem]; False when it fails."""
    lo_dir = os.path.join(work, "lo")
    run = soffice_run(work, "xlsx", lo_dir, [made[stem] for stem in stems])
    for stem in stems:
        saved = os.path.join(lo_dir, stem + ".xlsx")
        if not os.path.exists(saved):
            print("FAIL: LibreOffice did not save %s: %r" % (stem, run.stderr[-300:]))
            return False
        made["lo_" + stem] = os.path.join(inputs_dir, "lo_" + stem + ".xlsx")
        shutil.move(saved, made["lo_" + stem])
    return True


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return [] if rows in ([[]], [[""]]) else rows


# ---------------------------------------------------------------------------------------------
# Packages


class Package:
    """The parts, content types, relationships and worksheets of one workbook package."""

    def __init__(self, path):
        self.path = path
        self.zip = zipfile.ZipFile(path)
        self.names = self.zip.namelist()
        self.lower = {}
        for name in self.names:
            self.lower.setdefault(name.lower(), name)
        wb_part = next(r["target"] for r in self.rels("") if r["type"].endswith("/officeDocument"))
        self.workbook_part = wb_part
        workbook = ET.fromstring(self.read(wb_part))
        by_id = {r["id"]: r for r in self.rels(wb_part)}
        self.sheets = []  # (name, part) of every worksheet, in workbook order
        for sheet in workbook.iter(MAIN + "sheet"):
            rel = by_id.get(sheet.get(REL + "id"))
            if rel and rel["type"].endswith("/worksheet") and rel["target"]:
                self.sheets.append((sheet.get("name"), rel["target"]))

    def find(self, part):
        return part if part in self.names else self.lower.get(part.lower())

    def read(self, part):
        return self.zip.read(self.find(part))

    @staticmethod
    def rels_path(part):
        return posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")

    def rels(self, part):
        """Relationships of a part: id, type, external flag, raw target and resolved part path."""
        path = self.find(self.rels_path(part))
        if path is None:
            return []
        result = []
        for r in ET.fromstring(self.zip.read(path)).iter(PKG + "Relationship"):
            external = r.get("TargetMode") == "External"
            raw = r.get("Target", "")
            if external:
                target = None
            elif raw.startswith("/"):
                target = raw[1:]
            else:
                target = posixpath.normpath(posixpath.join(posixpath.dirname(part), raw))
            result.append({"id": r.get("Id"), "type": r.get("Type", ""), "external": external, "raw": raw,
                           "target": target})
        return result

    def walk(self, sheet_part):
        """(relationship kind, part) of every internal relationship reached from a sheet, each part once,
        and the sheet's own external relationships as (kind, target text)."""
        seen, todo = {sheet_part}, [sheet_part]
        while todo:
            part = todo.pop()
            for r in self.rels(part):
                kind = r["type"].rsplit("/", 1)[-1]
                if r["external"]:
                    if part == sheet_part:
                        yield kind, r["raw"], True
                    continue
                found = self.find(r["target"])
                if found is not None and found not in seen:
                    seen.add(found)
                    todo.append(found)
                    yield kind, found, False

    def reached(self, sheet_part):
        """Distinct parts of each carried kind reached from a sheet, the objects its drawings hold, and
        its web and mail links."""
        kinds = {k: set() for k in CARRIED}
        links = []
        for kind, target, external in self.walk(sheet_part):
            if external:
                if kind == "hyperlink" and target.split(":")[0] in ("http", "https", "mailto"):
                    links.append(target)
            elif kind in kinds:
                kinds[kind].add(target)
        counts = {k: len(v) for k, v in kinds.items()}
        counts["drawing objects"] = sum(
            1 for d in kinds["drawing"] for e in ET.fromstring(self.zip.read(d)) if e.tag.endswith("Anchor"))
        return counts, sorted(links)

    def chart_sheets(self, sheet_part):
        """Names of the sheets that the series formulas of the charts reached from a sheet read."""
        names = set()
        for part in {t for k, t, external in self.walk(sheet_part) if k == "chart" and not external}:
            for f in ET.fromstring(self.read(part)).iter(C + "f"):
                for quoted, plain in SHEET_REF.findall(f.text or ""):
                    names.add(quoted.replace("''", "'") if quoted else plain)
        return names

    def thread_texts(self, sheet_part):
        """The note text each cell's threaded comments give: the thread's opening text, then each
        reply after two line feeds and "Reply: ", in document order (first threaded-comments part)."""
        rel = next((r for r in self.rels(sheet_part) if r["type"].endswith("/threadedComment")), None)
        if rel is None or rel["external"] or self.find(rel["target"]) is None:
            return {}
        texts = {}
        for item in ET.fromstring(self.read(rel["target"])):
            if item.tag.rsplit("}", 1)[-1] != "threadedComment" or item.get("ref") is None:
                continue
            body = next((e for e in item if e.tag.rsplit("}", 1)[-1] == "text"), None)
            text = "".join(body.itertext()) if body is not None else ""
            ref = item.get("ref")
            if item.get("parentId") is None:
                texts[ref] = text + texts.get(ref, "")
            else:
                texts[ref] = texts.get(ref, "") + "\n\nReply: " + text
        return texts

    def structure_faults(self):
        """What a reader would stumble on: unresolved internal targets, parts without a content type."""
        faults = []
        types = ET.fromstring(self.zip.read("[Content_Types].xml"))
        defaults = {d.get("Extension", "").lower() for d in types.iter(CT + "Default")}
        overrides = {o.get("PartName", "") for o in types.iter(CT + "Override")}
        for name in self.names:
            if name.endswith("/") or name == "[Content_Types].xml":
                continue
            if "/" + name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                faults.append("%s has no content type" % name)
            if name.endswith(".rels"):
                folder = posixpath.dirname(posixpath.dirname(name))
                owner = posixpath.join(folder, posixpath.basename(name)[:-len(".rels")])
                if owner and owner not in self.names:
                    faults.append("%s belongs to no part" % name)
                for r in self.rels(owner):
                    # A hyperlink to a place in the workbook names no part.
                    place = r["type"].endswith("/hyperlink") and r["raw"].startswith("#")
                    if not r["external"] and not place and r["target"] not in self.names:
                        faults.append("%s: %s targets the missing part %s" % (name, r["id"], r["raw"]))
        for override in overrides:
            if override[1:] not in self.names:
                faults.append("content type override for the missing part %s" % override)
        return faults


def zip_faults(path):
    faults = []
    t = subprocess.run([sys.executable, "-m", "zipfile", "-t", path], capture_output=True)
    if t.returncode != 0:
        faults.append("python3 -m zipfile -t: %r" % (t.stdout + t.stderr)[-300:])
    u = subprocess.run(["unzip", "-t", path], capture_output=True)
    if u.returncode != 0:
        faults.append("unzip -t: %r" % u.stdout[-300:])
    return faults


# ---------------------------------------------------------------------------------------------
# openpyxl views


def defined_names(wb):
    """(name, sheet position or None, text) of every defined name that is not a built-in one."""
    found = []
    names = wb.defined_names
    if hasattr(names, "definedName"):
        found = [(d.name, d.localSheetId, d.attr_text) for d in names.definedName]
    else:
        found = [(n, None, d.attr_text) for n, d in names.items()]
        for i, ws in enumerate(wb.worksheets):
            found += [(n, i, d.attr_text) for n, d in ws.defined_names.items()]
    return sorted((n, s, t) for n, s, t in found if not n.startswith("_xlnm"))


def sheet_view(ws, table_names=None, threads=None):
    """What a copy of this sheet must keep, as openpyxl reads it. table_names maps a source table
    name to the name its copy takes; threads gives the note text that replaces a cell's comment."""
    table_names, threads = table_names or {}, threads or {}
    constants, formulas = {}, {}
    cells = list(ws._cells.values())  # the stored cells only: a lone far cell must not mean a huge grid
    for c in cells:
        if c.value is None:
            continue
        if c.data_type == "f" or (isinstance(c.value, str) and c.value.startswith("=")):
            formulas[c.coordinate] = True
        else:
            constants[c.coordinate] = c.value
    return {
        "constants": constants,
        "formula cells": sorted(formulas),
        "merged cells": sorted(str(r) for r in ws.merged_cells.ranges),
        "data validations": sorted((str(dv.sqref), dv.type, dv.formula1) for dv in ws.data_validations.dataValidation),
        "conditional formats": sorted(str(cf.sqref) for cf in ws.conditional_formatting),
        "hyperlinks": sorted((h.ref, h.target or "", h.location or "") for h in ws._hyperlinks
                             if (h.target or "").split(":")[0] in ("", "http", "https", "mailto")),
        "comments": sorted((c.coordinate, threads.get(c.coordinate, c.comment.text)) for c in cells if c.comment),
        "tables": sorted((table_names.get(t.name, t.name), t.ref) for t in ws.tables.values()),
        "images": len(ws._images),
        "charts": len(ws._charts),
    }


def load(path):
    import openpyxl

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return openpyxl.load_workbook(path)


# ---------------------------------------------------------------------------------------------
# The test


class Check:
    def __init__(self):
        self.failures = []
        self.known = []

    def fail(self, label, check, text):
        if check in KNOWN.get(label, {}):
            self.known.append("%s: %s (known: %s)" % (label, text, KNOWN[label][check]))
        else:
            self.failures.append("%s: %s" % (label, text))


def run_probe(probe, outdir, name, inputs):
    run = subprocess.run([probe, "copy-sheets", outdir, name] + inputs, capture_output=True, timeout=TIMEOUT)
    try:
        doc = json.loads(run.stdout)
    except ValueError:
        doc = {"error": (run.stdout + run.stderr).decode(errors="replace")[-500:]}
    if run.returncode != 0 or "path" not in doc:
        return None, doc
    return doc, None


THREAD_NOTE = ("Threaded comments became plain notes. The text of each thread is kept inside the note; the replies "
               "are no longer threaded.")


def compare_sheets(check, label, copy_wb, copy_pkg, pairs, tables, notes):
    """pairs: (output sheet name, source workbook, source package, source sheet name)."""
    if copy_wb.sheetnames != [p[0] for p in pairs]:
        check.fail(label, "names", "sheet names %s, wanted %s" % (copy_wb.sheetnames, [p[0] for p in pairs]))
        return
    copy_parts = dict(copy_pkg.sheets)
    renamed = {}
    for out_name, _, src_pkg, src_name in pairs:
        renamed.setdefault(src_pkg.path, {})[src_name] = out_name
    for out_name, src_wb, src_pkg, src_name in pairs:
        src_part = dict(src_pkg.sheets)[src_name]
        if any(r["type"].endswith("/threadedComment") for r in src_pkg.rels(src_part)):
            note = {"severity": "converted", "file": os.path.basename(src_pkg.path), "sheet": src_name,
                    "message": THREAD_NOTE}
            if note not in notes:
                check.fail(label, "notes", "no note %s" % note)
        want = sheet_view(src_wb[src_name], tables.get(src_pkg.path), src_pkg.thread_texts(src_part))
        got = sheet_view(copy_wb[out_name])
        for key in want:
            if want[key] != got[key]:
                check.fail(label, key, "sheet %s: %s %s, source %s" % (out_name, key, str(got[key])[:400],
                                                                        str(want[key])[:400]))
        want_parts = src_pkg.reached(src_part)
        got_parts = copy_pkg.reached(copy_parts[out_name])
        if want_parts != got_parts:
            check.fail(label, "parts", "sheet %s reaches %s, source %s" % (out_name, got_parts, want_parts))
        names = renamed[src_pkg.path]
        want_refs = sorted(names.get(n, n) for n in src_pkg.chart_sheets(src_part))
        got_refs = sorted(copy_pkg.chart_sheets(copy_parts[out_name]))
        if want_refs != got_refs:
            check.fail(label, "chart data", "the charts of sheet %s read the sheets %s, wanted %s"
                       % (out_name, got_refs, want_refs))


def compare_values(check, label, csv_dir, copy_stem, pairs):
    """The copy's sheets, recalculated by LibreOffice, against the recalculated sources."""
    for out_name, src_stem, src_name in pairs:
        got_path = os.path.join(csv_dir, "%s-%s.csv" % (copy_stem, out_name))
        want_path = os.path.join(csv_dir, "%s-%s.csv" % (src_stem, src_name))
        if not os.path.exists(want_path):
            check.fail(label, "values", "LibreOffice gave no CSV for the source sheet %s" % src_name)
            continue
        if not os.path.exists(got_path):
            check.fail(label, "opens", "LibreOffice gave no CSV for sheet %s of the copy" % out_name)
            continue
        got, want = read_csv(got_path), read_csv(want_path)
        if got != want:
            diffs = [(r + 1, g, w) for r, (g, w) in enumerate(zip(got, want)) if g != w][:3]
            check.fail(label, "values", "sheet %s: %d rows against %d, first differences %s"
                       % (out_name, len(got), len(want), str(diffs)[:600]))


def check_validator(check, sources, copy):
    """The copy validates; so must its sources, or the copy could not be judged."""
    for path in sources + [copy]:
        result, problem = harness.validate(path)
        if result is None:
            check.fail("validator", "validator", "%s: %s" % (os.path.basename(path), problem))
            return
        if not result.get("ok"):
            what = "the copy" if path == copy else "the source, so its copy cannot be judged"
            check.fail("validator", "validator", "%s (%s): %s" % (os.path.basename(path), what,
                                                                 json.dumps(result.get("errors"))[:1500]))
            return


MERGE_NOTES = [
    {"severity": "converted", "file": "report_b.xlsx", "sheet": "Data",
     "message": "Table Sales was renamed Sales_2 because the name was already used, and formulas that use it "
                "now use the new name."},
    {"severity": "converted", "file": "report_b.xlsx",
     "message": "Defined name Rate already exists with another meaning; this file's copy was saved as Rate_2, "
                "and its formulas use that name."},
    {"severity": "converted", "file": "lo_report_a.xlsx", "sheet": "Data",
     "message": "Table Sales was renamed Sales_3 because the name was already used, and formulas that use it "
                "now use the new name."},
]


def check_merge(check, merged):
    """Sheet, table and defined names of the merged workbook, and formulas that follow them."""
    try:
        wb = load(merged["path"])
    except Exception as e:
        check.fail("merge", "opens", "openpyxl cannot read the merged workbook: %r" % e)
        return
    names = defined_names(wb)
    want_names = sorted([("Rate", None, "0.2"), ("Same", None, "0.5"), ("Rate_2", None, "0.25"),
                         ("Local", 1, "Summary!$B$1"), ("Local", 3, "'Summary (2)'!$B$1"),
                         ("Local", 5, "'Summary (3)'!$B$1")])
    if names != want_names:
        check.fail("merge", "names", "defined names %s, wanted %s" % (names, want_names))
    tables = {ws.title: sorted(ws.tables.keys()) for ws in wb.worksheets if ws.tables}
    if tables != {"Data": ["Sales"], "Data (2)": ["Sales_2"], "Data (3)": ["Sales_3"]}:
        check.fail("merge", "tables", "tables by sheet %s" % tables)
    for sheet, cell, must in [("Summary (2)", "B1", "Sales_2[Amount]"), ("Summary (2)", "B2", "'Data (2)'!B2"),
                              ("Summary (2)", "B2", "Rate_2"), ("Summary (2)", "B5", "Sales_2[Region]"),
                              ("Summary (2)", "B3", "'Data (2)'!C2:C"), ("Summary (3)", "B2", "'Data (3)'!B2"),
                              ("Summary (3)", "B1", "Sales_3[Amount]"), ("Summary", "B2", "Data!B2*Rate")]:
        text = str(wb[sheet][cell].value) if sheet in wb.sheetnames else ""
        if must not in text:
            check.fail("merge", "formulas", "%s!%s is %r, wanted it to use %s" % (sheet, cell, text, must))
    # The third source's Rate means what the first one's does, so it keeps its name.
    text = str(wb["Summary (3)"]["B2"].value) if "Summary (3)" in wb.sheetnames else ""
    if not text.endswith("*Rate"):
        check.fail("merge", "formulas", "Summary (3)!B2 is %r, wanted it to use Rate" % text)
    notes = merged.get("notes", [])
    for note in MERGE_NOTES:
        if note not in notes:
            check.fail("merge", "notes", "no note %s in %s" % (note, json.dumps(notes)[:1500]))
    for note in notes:
        if any(s in note.get("message", "") for s in ("Rate_3", "Same_2", "Local_")):
            check.fail("merge", "notes", "a name that means the same was renamed: %s" % note)


def main():
    args = harness.arguments()
    # openpyxl needs Pillow for images.
    status = harness.require("openpyxl", "PIL", "soffice", "unzip", "validator")
    if status is not None:
        return status

    work = harness.work_folder(args, "copy-sheets")
    inputs_dir, out_dir, csv_dir = (os.path.join(work, d) for d in ("in", "out", "csv"))
    for d in (inputs_dir, out_dir):
        os.makedirs(d)
    check, skipped = Check(), []

    # Inputs: openpyxl and by hand, then LibreOffice's own saves of two of them.
    png = os.path.join(work, "dot.png")
    write_png(png)
    made = {stem: os.path.join(inputs_dir, stem + ".xlsx")
            for stem in ("report_a", "report_b", "calc", "shared_a", "shared_b")}
    report_workbook(made["report_a"], png, ["North", "South", "East", "West", "Centre"], 100, 10.5, "0.2")
    report_workbook(made["report_b"], png, ["Alpha", "Beta", "Gamma"], 200, 3, "0.25")
    calc_workbook(made["calc"])
    shared_workbook(made["shared_a"], 10)
    shared_workbook(made["shared_b"], 1000)
    poison = os.path.join(inputs_dir, "poisoned.xlsx")
    poisoned_workbook(poison)
    if not resave_with_libreoffice(work, inputs_dir, made, ("report_a", "report_b", "calc")):
        return 1

    sources = [made[s] for s in ("report_a", "calc", "shared_a", "lo_report_a", "lo_calc")]
    generated = set(sources)
    corpus = []
    corpus_dir = os.path.join(args.corpus or "", "xlsx")
    if args.corpus and os.path.isdir(corpus_dir):
        corpus = [os.path.join(corpus_dir, n) for n in CORPUS if os.path.exists(os.path.join(corpus_dir, n))]
    else:
        skipped.append("corpus workbooks: no corpus folder")
    sources += corpus

    # Merges: (label, output name, inputs, table renames by input). The first holds the same sheet,
    # table and defined names three times; the second is of LibreOffice saves only, for the schema
    # validator; in the third a shared-formula group reads a sheet that the merge renames; the last
    # puts corpus sheets named alike (charts among them) side by side.
    merges = [
        ("merge", "merged", [made["report_a"], made["report_b"], made["lo_report_a"]],
         {made["report_b"]: {"Sales": "Sales_2"}, made["lo_report_a"]: {"Sales": "Sales_3"}}),
        ("merge of LibreOffice saves", "merged_lo", [made["lo_report_a"], made["lo_report_b"]],
         {made["lo_report_b"]: {"Sales": "Sales_2"}}),
        ("merge of shared formulas", "merged_shared", [made["shared_a"], made["shared_b"]], {}),
    ]
    alike = [p for p in corpus if os.path.basename(p) in CORPUS_MERGE]
    if len(alike) > 1:
        merges.append(("merge of corpus files", "merged_corpus", alike, {}))

    copies = {}  # source path -> probe answer
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        doc, error = run_probe(args.probe, out_dir, "copy_" + stem, [source])
        label = os.path.basename(source)
        if doc is None:
            check.fail(label, "probe", "the probe failed: %s" % json.dumps(error)[:500])
            continue
        copies[source] = doc
        if source in generated:
            loud = [n for n in doc.get("notes", []) if n.get("severity") in QUIET_SEVERITIES]
            if loud:
                check.fail(label, "notes", "notes about content left behind: %s" % json.dumps(loud)[:800])
    merged = {}  # label -> probe answer
    for label, name, inputs, _ in merges:
        doc, error = run_probe(args.probe, out_dir, name, inputs)
        if doc is None:
            check.fail(label, "probe", "the probe failed: %s" % json.dumps(error)[:500])
            continue
        merged[label] = doc
        if all(i in made.values() for i in inputs):
            dropped = [n for n in doc.get("notes", []) if n.get("severity") == "dropped"]
            if dropped:
                check.fail(label, "notes", "notes about content left behind: %s" % json.dumps(dropped)[:800])

    # Structure, and everything openpyxl can see, against the sources.
    wbs, pkgs = {}, {}
    for source in sorted(set(sources + [i for _, _, inputs, _ in merges for i in inputs])):
        try:
            wbs[source], pkgs[source] = load(source), Package(source)
        except Exception as e:  # a corpus file openpyxl cannot read is not this test's concern
            print("note: %s is not read by openpyxl here (%s)" % (os.path.basename(source), e))
    outputs = [(os.path.basename(s), copies[s], [s], {}) for s in sources if s in copies and s in wbs]
    outputs += [(label, merged[label], inputs, tables) for label, _, inputs, tables in merges
                if label in merged and all(i in wbs for i in inputs)]
    value_pairs = []
    for label, doc, inputs, tables in outputs:
        path = doc["path"]
        pairs, taken = [], set()
        for source in inputs:
            for name in wbs[source].sheetnames:
                if name not in dict(pkgs[source].sheets):
                    continue
                out, n = name, 2
                while out.lower() in taken:
                    out, n = "%s (%d)" % (name, n), n + 1
                taken.add(out.lower())
                pairs.append((out, wbs[source], pkgs[source], name))
        stem = os.path.splitext(os.path.basename(path))[0]
        value_pairs.append((label, stem, [(out, os.path.splitext(os.path.basename(src_pkg.path))[0], name)
                                          for out, _, src_pkg, name in pairs]))
        for fault in zip_faults(path):
            check.fail(label, "structure", fault)
        try:
            pkg = Package(path)
        except Exception as e:
            check.fail(label, "opens", "the copy is not a workbook package: %r" % e)
            continue
        for fault in pkg.structure_faults():
            check.fail(label, "structure", fault)
        try:
            wb = load(path)
        except Exception as e:
            check.fail(label, "opens", "openpyxl cannot read the copy: %r" % e)
            continue
        compare_sheets(check, label, wb, pkg, pairs, tables, doc.get("notes", []))
    if "merge" in merged:
        check_merge(check, merged["merge"])

    # One LibreOffice run recalculates and exports every sheet of every source and copy.
    to_convert = [poison] + sorted(wbs) + [doc["path"] for _, doc, _, _ in outputs]
    run = soffice_run(work, CSV_FILTER, csv_dir, to_convert)
    poisoned = os.path.join(csv_dir, "poisoned-S.csv")
    if not os.path.exists(poisoned) or read_csv(poisoned) != [["2"]]:
        check.fail("LibreOffice", "recalc", "the profile did not make LibreOffice recalculate: %r"
                   % (read_csv(poisoned) if os.path.exists(poisoned) else run.stderr[-300:]))
    for label, stem, pairs in value_pairs:
        compare_values(check, label, csv_dir, stem, pairs)

    # LibreOffice's saves of the reports validate (openpyxl's styles part does not).
    if made["lo_report_a"] in copies:
        check_validator(check, [made["lo_report_a"]], copies[made["lo_report_a"]]["path"])
    if "merge of LibreOffice saves" in merged:
        check_validator(check, [made["lo_report_a"], made["lo_report_b"]],
                        merged["merge of LibreOffice saves"]["path"])

    for s in skipped:
        print("skipped:", s)
    for k in check.known:
        print("known difference:", k)
    for f in check.failures:
        print("FAIL:", f)
    if check.failures:
        return 1
    print("%d copies and merges read back as their sources" % len(outputs))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
