"""Workbook to CSV with openpyxl, the peer of convertXLSXToCSV: a read-only workbook of values, one
CSV file per worksheet through Python's csv writer.

    python3 openpyxl_xlsx_to_csv.py IN.xlsx OUTDIR
"""
import csv
import os
import sys

import openpyxl

from bench_timing import run_timed


def main(source, folder):
    workbook = openpyxl.load_workbook(source, read_only=True, data_only=True)
    base = os.path.splitext(os.path.basename(source))[0]
    for sheet in workbook.worksheets:
        with open(os.path.join(folder, f"{base} - {sheet.title}.csv"), "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f)
            for row in sheet.iter_rows(values_only=True):
                writer.writerow(["" if v is None else v for v in row])
    workbook.close()


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:3])
