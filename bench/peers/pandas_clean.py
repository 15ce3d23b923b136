"""The pandas peer of Clean with every option on, written as an expert would, with the vectorised
string methods: read the first sheet as text and values, and in every text column collapse
spaces, turn number text (thousands separators, currency, percent; not IDs with leading zeros)
into numbers and day-first date text into dates; fill the chosen column down; drop empty rows,
empty columns and duplicate rows; write with the xlsxwriter engine.

    python3 pandas_clean.py IN.xlsx OUT.xlsx [FILL_COLUMN]   (1-based; default 7)
"""
import sys

import openpyxl  # noqa: F401 (pandas reads through it: imported at start-up, as pandas is)
import pandas as pd
import xlsxwriter  # noqa: F401 (and writes through it)

from bench_timing import run_timed


def cleaned(column):
    is_text = column.map(type) == str
    if not is_text.any():
        return column
    text = column.where(~is_text, column.str.replace(r"\s+", " ", regex=True).str.strip())
    bare = text.str.replace(r"^[$€£]|,", "", regex=True)
    percent = bare.str.endswith("%", na=False)
    numbers = pd.to_numeric(bare.str.rstrip("%"), errors="coerce")
    numbers = numbers.where(~percent, numbers / 100)
    numbers = numbers.where(~text.str.match(r"0\d", na=False))  # IDs keep their leading zeros
    dates = pd.to_datetime(text.where(numbers.isna()), errors="coerce", format="%d/%m/%Y")
    out = text.where(numbers.isna(), numbers)
    return out.where(dates.isna(), dates)


def main(source, target, fill_column="7"):
    # As read: texts stay texts (pandas would otherwise turn "007" into 7), numbers numbers.
    frame = pd.read_excel(source, sheet_name=0, engine="openpyxl", dtype=object)
    for name in frame.columns:
        if frame[name].dtype == object:
            frame[name] = cleaned(frame[name])
    fill = frame.columns[int(fill_column) - 1]
    frame[fill] = frame[fill].ffill()
    frame = frame.dropna(how="all").dropna(axis=1, how="all").drop_duplicates()
    with pd.ExcelWriter(target, engine="xlsxwriter") as writer:
        frame.to_excel(writer, index=False)


if __name__ == "__main__":
    run_timed(main, *sys.argv[1:4])
