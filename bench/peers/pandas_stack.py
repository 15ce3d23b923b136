"""Stack with pandas, the peer of Corvalen's stack: read_excel of each workbook's first sheet,
concat with the source file and sheet beside each row (as ours adds both by default), to_excel
through the xlsxwriter engine.

    python3 pandas_stack.py INDIR OUT.xlsx   (every .xlsx in INDIR, in name order)
"""
import os
import sys

import openpyxl  # noqa: F401 (pandas reads through it: imported at start-up, as pandas is)
import pandas as pd
import xlsxwriter  # noqa: F401 (and writes through it)

from bench_timing import run_timed


def main(folder, target):
    frames = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xlsx"):
            continue
        frame = pd.read_excel(os.path.join(folder, name), sheet_name=0, engine="openpyxl")
        frame["Source file"] = name
        frame["Source sheet"] = "Data"
        frames.append(frame)
    pd.concat(frames, ignore_index=True).to_excel(target, index=False, engine="xlsxwriter", sheet_name="Stacked")


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:3])
