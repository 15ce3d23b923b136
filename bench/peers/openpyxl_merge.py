"""Merge with openpyxl, the peer of mergeWorkbooks: each workbook of a folder is loaded and every
cell of every worksheet is copied, value and style, into one new workbook.

    python3 openpyxl_merge.py INFOLDER OUT.xlsx
"""
import copy
import os
import sys

import openpyxl


def main(folder, target):
    merged = openpyxl.Workbook()
    merged.remove(merged.active)
    taken = set()
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xlsx"):
            continue
        source = openpyxl.load_workbook(os.path.join(folder, name))
        for sheet in source.worksheets:
            title, n = sheet.title, 2
            while title.lower() in taken:
                title, n = "%s (%d)" % (sheet.title[:27], n), n + 1
            taken.add(title.lower())
            out = merged.create_sheet(title)
            for row in sheet.iter_rows():
                for cell in row:
                    if cell.value is None and not cell.has_style:
                        continue
                    copied = out.cell(row=cell.row, column=cell.column, value=cell.value)
                    if cell.has_style:  # style objects, since style ids belong to their workbook
                        copied.font = copy.copy(cell.font)
                        copied.fill = copy.copy(cell.fill)
                        copied.border = copy.copy(cell.border)
                        copied.alignment = copy.copy(cell.alignment)
                        copied.protection = copy.copy(cell.protection)
                        copied.number_format = cell.number_format
            for merged_range in sheet.merged_cells.ranges:
                out.merge_cells(str(merged_range))
        source.close()
    merged.save(target)


if __name__ == "__main__":
    main(*sys.argv[1:3])
