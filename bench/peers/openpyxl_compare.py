"""Two workbooks compared cell by cell with openpyxl, the peer of Compare: both loaded read-only
(values), the first sheets walked row by row side by side, differing values counted.

    python3 openpyxl_compare.py FIRST.xlsx SECOND.xlsx
"""
import itertools
import sys

import openpyxl

from bench_timing import run_timed


def main(first, second):
    a = openpyxl.load_workbook(first, read_only=True, data_only=True)
    b = openpyxl.load_workbook(second, read_only=True, data_only=True)
    differing = 0
    rows_a = a.worksheets[0].iter_rows(values_only=True)
    rows_b = b.worksheets[0].iter_rows(values_only=True)
    for row_a, row_b in itertools.zip_longest(rows_a, rows_b, fillvalue=()):
        for x, y in itertools.zip_longest(row_a, row_b):
            if x != y:
                differing += 1
    a.close()
    b.close()
    print(differing)


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:3])
