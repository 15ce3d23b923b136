#include "output/OutputWorkbook.h"

#include "package/NewWorksheet.h"
#include "package/XMLWriter.h"
#include "sheet/A1.h"
#include "sheet/Cell.h"
#include "text/TextParsing.h"
#include "workbook/ContentTypeNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvalen {

namespace {

// The row number's digits, written once per row rather than once per cell.
struct RowText {
    char digits[20];
    std::size_t size = 0;

    explicit RowText(std::int64_t row) {
        char scratch[20];
        std::size_t at = sizeof scratch;
        auto n = static_cast<std::uint64_t>(row);
        do {
            scratch[--at] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        size = sizeof scratch - at;
        std::memcpy(digits, scratch + at, size);
    }
    std::string_view view() const { return {digits, size}; }
};

void appendCellStart(XMLWriter& w, std::int64_t column, const RowText& row, std::int32_t style) {
    std::string& b = w.buf;
    b.append("<c r=\"", 6);
    w.writeColumnLetters(column);
    b.append(row.view());
    b.push_back('"');
    if (style != 0) {
        b.append(" s=\"", 4);
        w.writeInt(style);
        b.push_back('"');
    }
}

void appendInterned(XMLWriter& w, std::int64_t column, const RowText& row, std::int32_t style, std::string_view text,
                    std::optional<std::int64_t> index) {
    appendCellStart(w, column, row, style);
    std::string& b = w.buf;
    if (index) {
        b.append(" t=\"s\"><v>", 10);
        w.writeInt(*index);
        b.append("</v></c>", 8);
    } else {
        b.append(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        w.writeCellText(text);
        b.append("</t></is></c>", 13);
    }
}

void appendTextCell(XMLWriter& w, std::int64_t column, const RowText& row, std::int32_t style, std::string_view text,
                    GenCounters& counters, SSTBuilder& sst) {
    std::optional<std::string> cut = TextParsing::clampToCellLimit(text);
    if (cut) {
        counters.textsCut += 1;
        text = *cut;
    }
    appendInterned(w, column, row, style, text, sst.internText(text));
}

// Texts within the cell limit are staged, in cell order; the rest take the plain path.
bool staged(const GenCell& cell) {
    return cell.kind == GenCell::Kind::text && !TextParsing::clampToCellLimit(cell.text);
}

} // namespace

void OutputWorkbook::writeGeneratedRows(std::span<const GenCell> row, GenCounters& counters, XMLWriter& w,
                                        OutputWorkbook& workbook) {
    if (counters.rowsWritten >= A1::maxRows) {
        counters.rowsDropped += 1;
        return;
    }
    const RowText r(++counters.rowsWritten);
    w.closePendingTag();
    w.buf.append("<row r=\"", 8);
    w.buf.append(r.view());
    w.buf.push_back('"');
    w.pendingOpen = true;
    SSTBuilder& sst = workbook.sst;
    sst.clearStaged();
    const std::size_t inRange = std::min(row.size(), static_cast<std::size_t>(A1::maxColumns));
    for (std::size_t i = 0; i < inRange; ++i)
        if (staged(row[i])) sst.stageText(row[i].text);
    std::size_t stagedNumber = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::int64_t c = static_cast<std::int64_t>(i) + 1;
        if (c > A1::maxColumns) {
            counters.cellsDropped += 1;
            continue;
        }
        if (c > counters.highestColumn) counters.highestColumn = c;
        const GenCell& cell = row[i];
        switch (cell.kind) {
        case GenCell::Kind::blank:
            break;
        case GenCell::Kind::text:
            w.closePendingTag();
            if (staged(cell))
                appendInterned(w, c, r, cell.style, cell.text, sst.internStaged(stagedNumber++));
            else
                appendTextCell(w, c, r, cell.style, cell.text, counters, sst);
            break;
        case GenCell::Kind::number:
            w.closePendingTag();
            if (!std::isfinite(cell.number)) {
                // A value no number cell can hold is kept visible as its text.
                appendTextCell(w, c, r, cell.style, Cell::numberText(cell.number), counters, sst);
                break;
            }
            appendCellStart(w, c, r, cell.style);
            w.buf.append("><v>", 4);
            // Whole numbers within 1e15 are written as their integer, as numberText writes them.
            if (cell.number == std::trunc(cell.number) && std::fabs(cell.number) < 1e15)
                w.writeInt(static_cast<std::int64_t>(cell.number));
            else
                w.buf.append(Cell::numberText(cell.number));
            w.buf.append("</v></c>", 8);
            break;
        }
    }
    w.end("row");
    w.flushIfFull();
}

OutputWorkbook::GeneratedCounts OutputWorkbook::addGeneratedSheet(const std::string& name,
                                                                  std::span<const double> columnWidths,
                                                                  std::int64_t frozenRows, std::int64_t filterColumns,
                                                                  RowsProducer rows) {
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheets.size() + 1) + ".xml";
    GenCounters counters;
    addNewWorksheet(zip, part, *this, frozenRows, columnWidths, rows, counters, filterColumns);
    written_.insert(part);
    overrides[part] = std::string(CT::worksheet);
    // Readers other than Excel (LibreOffice among them) apply a sheet's auto-filter only when the
    // workbook also names its range.
    if (filterColumns > 0 && counters.rowsWritten > 0) {
        std::string quoted;
        for (char ch : name) {
            if (ch == '\'') quoted += '\'';
            quoted += ch;
        }
        definedNames.push_back({"_xlnm._FilterDatabase", static_cast<std::int64_t>(sheets.size()), true, {},
                                "'" + quoted + "'!$A$1:$" + A1::columnLetters(std::min(filterColumns, counters.highestColumn)) +
                                    "$" + std::to_string(counters.rowsWritten)});
    }
    sheets.push_back({name, part, "visible"});
    return {counters.rowsDropped, counters.cellsDropped, counters.textsCut};
}

} // namespace Corvalen
