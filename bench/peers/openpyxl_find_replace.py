"""Find and replace with openpyxl, the peer of findReplace: load the whole workbook, replace the
word in every text cell, save.

    python3 openpyxl_find_replace.py IN.xlsx OUT.xlsx WORD REPLACEMENT
"""
import sys

import openpyxl


def main(source, target, word, replacement):
    workbook = openpyxl.load_workbook(source)
    for sheet in workbook.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type == "s" and isinstance(cell.value, str) and word in cell.value:
                    cell.value = cell.value.replace(word, replacement)
    workbook.save(target)


if __name__ == "__main__":
    main(*sys.argv[1:5])
