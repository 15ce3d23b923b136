"""The pandas peer of Clean: read a workbook, strip text, turn number and date text into values,
fill a column down, drop empty rows and columns and duplicate rows, and write it with the
xlsxwriter engine.  usage: pandas_clean.py IN OUT"""
import sys

import pandas as pd


def main():
    source, target = sys.argv[1], sys.argv[2]
    frame = pd.read_excel(source, sheet_name=0, dtype=object)
    for column in frame.columns:
        text = frame[column].map(lambda v: " ".join(v.split()) if isinstance(v, str) else v)
        numbers = pd.to_numeric(text.map(lambda v: v.replace(",", "").replace("$", "").replace("%", "")
                                         if isinstance(v, str) else v), errors="coerce")
        dates = pd.to_datetime(text, errors="coerce", dayfirst=True, format="%d/%m/%Y")
        frame[column] = numbers.where(numbers.notna(), dates.where(dates.notna(), text))
    frame[frame.columns[1]] = frame[frame.columns[1]].ffill()
    frame = frame.dropna(how="all").dropna(axis=1, how="all").drop_duplicates()
    with pd.ExcelWriter(target, engine="xlsxwriter") as writer:
        frame.to_excel(writer, index=False)


if __name__ == "__main__":
    main()
