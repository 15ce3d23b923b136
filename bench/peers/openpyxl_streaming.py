"""The way an openpyxl expert copies large workbooks: the source loaded read-only, the target
write-only, each row appended as it is read; a styled cell takes its source's style, which is
resolved once per source style and reused for every later cell of that style.

Used by openpyxl_merge.py and openpyxl_find_replace.py (import from the same folder).
"""
from openpyxl.cell import WriteOnlyCell


class StyleCopier:
    """Styles of one source workbook carried into one write-only target."""

    def __init__(self):
        self._resolved = {}

    def cell(self, target_sheet, source_cell, value):
        """A write-only cell of `target_sheet` holding `value` in the style of `source_cell`."""
        target = WriteOnlyCell(target_sheet, value)
        style_id = source_cell._style_id
        resolved = self._resolved.get(style_id)
        if resolved is None:
            target.font = source_cell.font
            target.fill = source_cell.fill
            target.border = source_cell.border
            target.alignment = source_cell.alignment
            target.protection = source_cell.protection
            target.number_format = source_cell.number_format
            self._resolved[style_id] = target._style
        else:
            target._style = resolved
        return target


def copy_rows(source_sheet, target_sheet, value_of=None):
    """Appends every row of `source_sheet` to `target_sheet`, values passed through `value_of`
    (a function of the read-only cell) when given, styles carried over."""
    styles = StyleCopier()
    for row in source_sheet.iter_rows():
        out = []
        for cell in row:
            value = cell.value if value_of is None else value_of(cell)
            if cell.has_style:
                out.append(styles.cell(target_sheet, cell, value))
            else:
                out.append(value)
        target_sheet.append(out)
