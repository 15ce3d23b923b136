#pragma once

#include "package/XMLWriter.h"
#include "package/ZipFileWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Corvalen {

namespace NewWorksheet {

// Everything before the rows: declaration, root, sheet view with an optional frozen pane, row
// height and column widths, up to and including the open sheetData start tag.
void writeHead(XMLWriter& writer, bool tabSelected, std::int64_t frozenRows, std::span<const double> columnWidths);
// Everything after the rows: the sheetData end, an auto-filter over min(filterColumns,
// highestColumn) columns and rowsWritten rows (when both are above 0), margins, the root end.
void writeTail(XMLWriter& writer, std::int64_t rowsWritten, std::int64_t highestColumn, std::int64_t filterColumns);
// A width as the shortest decimal that reads back the same, with ".0" after a whole number.
std::string widthText(double width);

} // namespace NewWorksheet

// Adds a worksheet part generated from scratch, deflated as it is written. `workbook` gives the
// sheet list (a sheet of state "visible" there means this one is not the selected tab) and
// writes each row through Workbook::writeGeneratedRows(row, counters, writer, workbook);
// `rows(callback)` calls the callback once per row, in order, and may throw. Errors of the
// producer, the rows writer and the ZIP writer pass through; the entry is then not listed.
template <class Workbook, class Producer, class Counters>
void addNewWorksheet(ZipFileWriter& zip, std::string_view partName, Workbook& workbook, std::int64_t frozenRows,
                     std::span<const double> columnWidths, Producer&& rows, Counters& counters,
                     std::int64_t filterColumns) {
    bool tabSelected = true;
    for (const auto& sheet : workbook.sheets()) {
        if (sheet.state == "visible") {
            tabSelected = false;
            break;
        }
    }
    zip.addEntry(partName, [&](ZipSink& sink) {
        auto forward = [&sink](std::string_view bytes) { sink.writeString(bytes); };
        XMLWriter writer(forward);
        NewWorksheet::writeHead(writer, tabSelected, frozenRows, columnWidths);
        auto emitRow = [&](auto row) { Workbook::writeGeneratedRows(row, counters, writer, workbook); };
        rows(emitRow);
        NewWorksheet::writeTail(writer, counters.rowsWritten, counters.highestColumn, filterColumns);
        writer.flush();
    });
}

} // namespace Corvalen
