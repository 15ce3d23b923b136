"""engine-probe strings against openpyxl on the same shared-strings part: a package whose table
holds plain items, items with runs, phonetic text, preserved spaces, entities and character
references gives, item for item, the texts openpyxl reads for cells that refer to them. A table
that deflates past the ZIP reader's ratio limit, as a spreadsheet writer compresses 1,000 texts of
5,000 dashes, is refused with its reason by the strings reader and by a conversion to CSV, which
writes nothing, rather than read as an empty table."""
import json
import os
import shutil
import subprocess
import sys
import zipfile

from support import harness

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

ITEMS = [
    "<si><t>plain</t></si>",
    '<si><t xml:space="preserve">  spaced  </t></si>',
    "<si><t>a &amp; b &lt; c &#x263A; &#65;</t></si>",
    "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and plain</t></r></si>",
    "<si><t>\u6f22\u5b57</t><rPh sb=\"0\" eb=\"2\"><t>\u304b\u3093\u3058</t></rPh><phoneticPr fontId=\"1\"/></si>",
    "<si><t>line\nbreak</t></si>",
    "<si><t/></si>",
    "<si><t>caf\u00e9 \U0001F600</t></si>",
]


def build(path, items=ITEMS):
    cells = "".join(f'<row r="{i + 1}"><c r="A{i + 1}" t="s"><v>{i}</v></c></row>' for i in range(len(items)))
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        "</Types>",
        "_rels/.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}"><sheetData>{cells}</sheetData></worksheet>',
        "xl/sharedStrings.xml": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{MAIN}" count="{len(items)}" uniqueCount="{len(items)}">{"".join(items)}</sst>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


def main():
    args = harness.arguments()
    status = harness.require("openpyxl")
    if status is not None:
        return status
    import openpyxl
    work = harness.work_folder(args, "shared-strings")
    path = os.path.join(work, "strings.xlsx")
    build(path)

    expected = [row[0] if row[0] is not None else "" for row in openpyxl.load_workbook(path).active.iter_rows(values_only=True)]

    failures = []
    run = subprocess.run([args.probe, "strings", path], capture_output=True, timeout=60)
    if run.returncode != 0:
        failures.append(f"probe failed: {run.stdout!r} {run.stderr[-300:]!r}")
    else:
        doc = json.loads(run.stdout)
        if doc["count"] != len(ITEMS):
            failures.append(f"count {doc['count']} != {len(ITEMS)}")
        if doc["items"] != expected:
            failures.append(f"items {doc['items']!r} != openpyxl {expected!r}")
    run = subprocess.run([args.probe, "strings", path, "2"], capture_output=True, timeout=60)
    first = json.loads(run.stdout)
    if first != {"count": len(ITEMS), "items": expected[:2]}:
        failures.append(f"first two: {first!r}")
    check_refused_table(args, work, failures)
    return harness.finish(failures, work, "shared strings read as openpyxl reads them")


def check_refused_table(args, work, failures):
    import openpyxl
    path = os.path.join(work, "dashes.xlsx")
    build(path, ["<si><t>" + "-" * 5000 + "</t></si>"] * 1000)
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("xl/sharedStrings.xml")
        if info.file_size <= 250 * info.compress_size:
            failures.append(f"dashes: ratio {info.file_size / info.compress_size:.0f} is within the limit")
    if openpyxl.load_workbook(path).active["A1"].value != "-" * 5000:
        failures.append("dashes: openpyxl does not read the texts")
    sentence = ("dashes.xlsx: xl/sharedStrings.xml looks damaged (implausible compression ratio). "
                "Open it in Excel and save a copy, then add it again.")
    run = subprocess.run([args.probe, "strings", path], capture_output=True, timeout=60)
    if run.returncode == 0 or json.loads(run.stdout) != {"error": sentence}:
        failures.append(f"dashes: strings gave {run.stdout[:200]!r}")
    out = os.path.join(work, "dashes-csv")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg"))
    run = subprocess.run([args.probe, "run", "convert-xlsx", "--out", out, path], capture_output=True, timeout=60,
                         env=env)
    if run.returncode == 0 or json.loads(run.stdout).get("error") != sentence:
        failures.append(f"dashes: convert-xlsx gave {run.stdout[:300]!r}")
    written = [n for n in os.listdir(out) if not n.startswith(".")]
    if written:
        failures.append(f"dashes: convert-xlsx left {written!r}")


if __name__ == "__main__":
    sys.exit(main())
