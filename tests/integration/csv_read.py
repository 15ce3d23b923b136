"""CSV files from many producers read as Python's csv module reads the same decoded text.

For every file (small ones generated here, and the corpus's csv/ folder when present) the engine
reports the dialect it detected and the records it read; Python decodes the same bytes in that
encoding, drops the same directive line and splits the text with its csv module. The records must
be equal. Generated files also state the dialect they must be detected as.
"""

import codecs
import csv
import io
import json
import os
import subprocess
import sys

from support import harness

csv.field_size_limit(1 << 30)

MARKS = {
    "utf8": [codecs.BOM_UTF8],
    "utf8BOM": [],
    "utf16LE": [b"\xff\xfe", b"\xfe\xff"],
    "utf16BE": [b"\xff\xfe", b"\xfe\xff"],
    "utf32LE": [b"\xff\xfe\x00\x00"],
    "utf32BE": [b"\x00\x00\xfe\xff"],
}
CODECS = {
    "utf16LE": "utf-16-le", "utf16BE": "utf-16-be", "utf32LE": "utf-32-le", "utf32BE": "utf-32-be",
    "isoLatin1": "latin-1", "macRoman": "mac_roman",
}


def decode(data, encoding):
    """The text Python reads from `data` in `encoding`, or None when the bytes are refused."""
    if encoding == "utf8BOM":
        return data[3:].decode("utf-8", errors="replace")
    for mark in MARKS.get(encoding, []):
        if data.startswith(mark):
            data = data[len(mark):]
            break
    if encoding == "utf8":
        return data.decode("utf-8", errors="replace")
    if encoding == "windows1252":
        try:
            return data.decode("cp1252")
        except UnicodeDecodeError:
            return data.decode("latin-1")
    try:
        text = data.decode(CODECS[encoding])
    except UnicodeDecodeError:
        return None
    if encoding.startswith("utf16") and any(0xD800 <= ord(c) <= 0xDFFF for c in text):
        return None
    return text


def python_records(text, delimiter):
    if len(text) >= 6 and text.startswith("sep=") and text[4] in ",;\t|" and text[5] in "\r\n":
        text = text[7:] if text[5] == "\r" and text[6:7] == "\n" else text[6:]
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, quotechar='"',
                        doublequote=True, strict=False)
    return [row for row in reader]


def probe(batch, *args):
    out = batch.run(list(args), 120)
    return out.returncode, json.loads(out.stdout.decode("utf-8"))


GENERATED = [
    # name, bytes, expected dialect (encoding, delimiter, sepLine, bom), extra probe args
    ("utf16le_bom.csv", "id,name\r\n1,Zo\u00eb\r\n2,\u20ac\r\n".encode("utf-16"), ("utf16LE", ",", False, True), []),
    ("utf16be_bom.csv", codecs.BOM_UTF16_BE + "a\tb\n\u00fc\t\U0001F600\n".encode("utf-16-be"),
     ("utf16BE", "\t", False, True), []),
    ("utf8_bom.csv", "a,b\n1,\u00e9\n".encode("utf-8-sig"), ("utf8BOM", ",", False, True), []),
    ("cp1252.csv", "Name;Preis\r\n\u201cCaf\u00e9\u201d;\u20ac5\r\n\u2018x\u2019;\u20136\r\n".encode("cp1252"),
     ("windows1252", ";", False, False), []),
    ("macroman.csv", "Stadt,Preis\nK\u00f6ln,\u20ac3\n\u201cNice\u201d,\u03c0\n".encode("mac_roman"),
     ("windows1252", ",", False, False), []),
    ("macroman_chosen.csv", "Stadt,Preis\nK\u00f6ln,\u20ac3\n\u201cNice\u201d,\u03c0\n".encode("mac_roman"),
     None, ["--encoding", "macRoman"]),
    ("decimal_commas.csv", b"Artikel;Preis;Menge\nA;1,50;2\nB;1.234,56;3\n", ("utf8", ";", False, False), []),
    ("sep_line.csv", b"sep=;\r\na,b;c\r\n1;2\r\n", ("utf8", ";", True, False), []),
    ("quoted_newlines.csv", b'a,b\n"x\r\ny","say ""hi"""\n"open\nlast,\n', ("utf8", ",", False, False), []),
    ("ragged.csv", b"a,b,c\nd\n\ne,f\n,\n\"\"\n", ("utf8", ",", False, False), []),
    ("cr_only.csv", b"a|b\rc|d\r\r", ("utf8", "|", False, False), []),
    ("ill_formed.csv", b"a,b\n\xc3(,\xe2\x82\n\xff\xfe\xfd,ok\n", ("windows1252", ",", False, False), []),
    ("ill_formed_chosen.csv", b"a,b\n\xc3(,\xe2\x82\n\xff,ok\n", None, ["--encoding", "utf8"]),
    ("quotes_mid_field.csv", b'ab"c,"d"e"f,g\n', ("utf8", ",", False, False), []),
    ("utf32be_bom.csv", codecs.BOM_UTF32_BE + "x,y\n1,2\n".encode("utf-32-be"), ("utf32BE", ",", False, True), []),
]


def main():
    args = harness.arguments()
    work = harness.work_folder(args, "csv-read")

    files = []
    for name, data, expected, extra in GENERATED:
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append((path, expected, extra))
    corpus = os.path.join(args.corpus, "csv")
    if os.path.isdir(corpus):
        for name in sorted(os.listdir(corpus)):
            files.append((os.path.join(corpus, name), None, []))
    else:
        print("note: corpus folder absent, only generated files are checked")

    failures = []
    batch = harness.ProbeBatch(args.probe)
    for path, expected, extra in files:
        name = os.path.basename(path)
        code, dialect = probe(batch, "csv-dialect", path)
        if code != 0:
            failures.append(f"{name}: csv-dialect failed: {dialect}")
            continue
        got = (dialect["encoding"], dialect["delimiter"], dialect["sepLine"], dialect["bom"])
        if expected is not None and got != expected:
            failures.append(f"{name}: dialect {got}, expected {expected}")
        encoding = dialect["encoding"]
        if "--encoding" in extra:
            encoding = extra[extra.index("--encoding") + 1]
        with open(path, "rb") as f:
            text = decode(f.read(), encoding)
        code, read = probe(batch, "csv-read", path, *extra)
        if text is None:
            if code == 0 or "could not be read as" not in read.get("error", ""):
                failures.append(f"{name}: Python refuses the bytes as {encoding}, the engine answered {read}")
            continue
        if code != 0:
            failures.append(f"{name}: csv-read failed: {read}")
            continue
        ours = read["records"]
        theirs = python_records(text, dialect["delimiter"])
        if ours != theirs:
            for i, (a, b) in enumerate(zip(ours, theirs)):
                if a != b:
                    failures.append(f"{name}: record {i}: engine {a!r}, Python {b!r}")
                    break
            else:
                failures.append(f"{name}: engine read {len(ours)} records, Python {len(theirs)}")

    odd = os.path.join(work, "odd_utf16.csv")
    with open(odd, "wb") as f:
        f.write(b"\xff\xfea\x00b")
    code, read = probe(batch, "csv-read", odd)
    if code == 0 or read.get("error") != "Corvalen could not read odd_utf16.csv: it could not be read as UTF-16 LE text.":
        failures.append(f"odd_utf16.csv: {read}")

    failures += batch.close()
    return harness.finish(failures, work, f"{len(files)} files compared")


if __name__ == "__main__":
    sys.exit(main())
