"""Find and replace with openpyxl, the peer of findReplace, written the way an expert streams
large workbooks (openpyxl_streaming.py): the workbook read-only, every sheet appended row by row
to a write-only copy, the word replaced in every text cell, formulas and styles carried over.

    python3 openpyxl_find_replace.py IN.xlsx OUT.xlsx WORD REPLACEMENT
"""
import sys

import openpyxl

from bench_timing import run_timed
from openpyxl_streaming import copy_rows


def main(source, target, word, replacement):
    def replaced(cell):
        value = cell.value
        if cell.data_type == "s" and isinstance(value, str) and word in value:
            return value.replace(word, replacement)
        return value

    workbook = openpyxl.load_workbook(source, read_only=True)
    out = openpyxl.Workbook(write_only=True)
    for sheet in workbook.worksheets:
        copy_rows(sheet, out.create_sheet(sheet.title), replaced)
    workbook.close()
    out.save(target)


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:5])
