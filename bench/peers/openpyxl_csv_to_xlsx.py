"""CSV to workbook with openpyxl, the peer of convertCSVToXLSX: Python's csv reader, a write-only
workbook, numbers where float() reads the whole field, a new sheet after 1,048,576 rows.

    python3 openpyxl_csv_to_xlsx.py IN.csv OUT.xlsx
"""
import csv
import sys

import openpyxl

from bench_timing import run_timed

ROWS_PER_SHEET = 1_048_576


def value(text):
    try:
        return float(text)
    except ValueError:
        return text


def main(source, target):
    workbook = openpyxl.Workbook(write_only=True)
    sheet, rows = workbook.create_sheet(), 0
    with open(source, newline="", encoding="utf-8") as f:
        for record in csv.reader(f):
            if rows == ROWS_PER_SHEET:
                sheet, rows = workbook.create_sheet(), 0
            sheet.append([value(field) for field in record])
            rows += 1
    workbook.save(target)


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:3])
