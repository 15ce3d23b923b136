"""Split by a column with pandas, the peer of splitRows: read_excel of the first sheet, groupby on
the chosen column, and to_excel of each group (header row included) with the xlsxwriter engine.

    python3 pandas_split_rows.py IN.xlsx OUTDIR COLUMN
"""
import os
import sys

import openpyxl  # noqa: F401 (pandas reads through it: imported at start-up, as pandas is)
import pandas
import xlsxwriter  # noqa: F401 (and writes through it)

from bench_timing import run_timed


def main(source, folder, column):
    frame = pandas.read_excel(source, sheet_name=0)
    key = frame.columns[int(column) - 1]
    base = os.path.splitext(os.path.basename(source))[0]
    for name, group in frame.groupby(key, sort=False, dropna=False):
        group.to_excel(os.path.join(folder, f"{base} - {name}.xlsx"), index=False, engine="xlsxwriter")


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:4])
