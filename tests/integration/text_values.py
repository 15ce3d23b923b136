"""engine-probe's number, date and column-plan commands on small generated inputs.

Numbers are checked against Python's float() on the same digits, dates against Python's
datetime, and a semicolon file with decimal commas, codes and day-first dates against the
column decisions it must get.
"""

import datetime
import json
import os
import random
import subprocess
import sys

from support import harness


def probe(path, *args):
    out = subprocess.run([path, *args], capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    args = harness.arguments()
    work = harness.work_folder(args, "text-values")
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: got {got!r}, want {want!r}")

    rng = random.Random(7)
    for _ in range(25):
        whole, frac = rng.randrange(1, 10**9), rng.randrange(0, 10**4)
        text = f"{whole}.{frac:04d}"
        expect(text, probe(args.probe, "parse-number", text, "--decimal", "."),
               {"value": float(text), "isPercent": False, "decimals": 4})
        grouped = f"{whole:,}".replace(",", ".") + f",{frac:04d}"
        expect(grouped, probe(args.probe, "parse-number", grouped, "--decimal", ",")["value"], float(text))
    for text in ["00123", "1234567890123456", "+4712345678"]:
        expect(text, probe(args.probe, "parse-number", text, "--decimal", "."), None)

    epoch = datetime.date(1899, 12, 30)
    for _ in range(25):
        day = datetime.date(1900, 3, 1) + datetime.timedelta(days=rng.randrange(0, 2_900_000))
        text = day.strftime("%d/%m/%Y")
        got = probe(args.probe, "parse-date", text, "--order", "dmy")
        expect(text, (got["case"], got["resolved"], got["serial"]),
               ("ambiguous", {"y": day.year, "m": day.month, "d": day.day}, float((day - epoch).days)))

    path = os.path.join(work, "values.csv")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("Customer ID;Amount;Booked;Zip;Ratio\r\n")
        f.write("00123;1.234,56;28/10/2026;0150;1,234\r\n")
        f.write("00456;12,5;03/04/2026;7030;5,678\r\n")
    columns = {c["column"]: c for c in probe(args.probe, "column-plan", path, "--decimal", ",")["columns"]}
    expect("A kind", columns["A"]["kind"], "converted")    # codes alone: nothing to convert, no note
    expect("B", (columns["B"]["kind"], columns["B"]["mark"], columns["B"]["notes"]), ("converted", "comma", []))
    expect("C dates", columns["C"]["dates"], "day first")
    expect("D", (columns["D"]["kind"], columns["D"]["notes"][0]["text"] if columns["D"]["notes"] else None),
           ("text", 'Column D was left as text: the header "Zip" says these are postal codes, not amounts, '
                    "so the digits stay as they are (text)."))
    expect("E mark", columns["E"]["mark"], "comma")

    return harness.finish(failures, work, "numbers, dates and column plans as expected")


if __name__ == "__main__":
    sys.exit(main())
