"""Stack with pandas, the peer of Corvalen's stack: read_excel of each workbook's first sheet,
concat with the source file beside each row, to_excel through the xlsxwriter engine.

    python3 pandas_stack.py INDIR OUT.xlsx   (every .xlsx in INDIR, in name order)
"""
import os
import sys

import pandas as pd


def main(folder, target):
    frames = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xlsx"):
            continue
        frame = pd.read_excel(os.path.join(folder, name))
        frame["Source file"] = name
        frames.append(frame)
    pd.concat(frames, ignore_index=True).to_excel(target, index=False, engine="xlsxwriter", sheet_name="Stacked")


if __name__ == "__main__":
    main(*sys.argv[1:3])
