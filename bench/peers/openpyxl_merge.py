"""Merge with openpyxl, the peer of mergeWorkbooks, written the way an expert streams large
workbooks (openpyxl_streaming.py): each workbook of a folder read-only, each of its worksheets
appended row by row to a sheet of one write-only workbook, values, formulas and styles carried
over. The inputs hold no merged ranges, which read-only mode does not report.

    python3 openpyxl_merge.py INFOLDER OUT.xlsx
"""
import os
import sys

import openpyxl

from bench_timing import run_timed
from openpyxl_streaming import copy_rows


def main(folder, target):
    merged = openpyxl.Workbook(write_only=True)
    taken = set()
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xlsx"):
            continue
        source = openpyxl.load_workbook(os.path.join(folder, name), read_only=True)
        for sheet in source.worksheets:
            title, n = sheet.title, 2
            while title.lower() in taken:
                title, n = "%s (%d)" % (sheet.title[:27], n), n + 1
            taken.add(title.lower())
            copy_rows(sheet, merged.create_sheet(title))
        source.close()
    merged.save(target)


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:3])
