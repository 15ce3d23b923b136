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

// A cell's markup outside its text is built in a small buffer and appended at once: a string
// append per piece costs more than the bytes.
class CellMarkup {
public:
    void put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void putInt(std::uint64_t n) {
        char scratch[20];
        char* at = scratch + sizeof scratch;
        do {
            *--at = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        put(std::string_view(at, static_cast<std::size_t>(scratch + sizeof scratch - at)));
    }
    void putSigned(std::int64_t n) {
        if (n < 0) *p_++ = '-';
        putInt(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    }
    void putColumn(std::int64_t column) {
        if (column <= 26) {
            *p_++ = static_cast<char>('A' + column - 1);
            return;
        }
        char scratch[4];
        char* at = scratch + sizeof scratch;
        for (std::int64_t n = column; n > 0; n = (n - 1) / 26) *--at = static_cast<char>('A' + (n - 1) % 26);
        put(std::string_view(at, static_cast<std::size_t>(scratch + sizeof scratch - at)));
    }
    // The start of a cell up to its type attribute: <c r="B12" s="3"
    void start(std::int64_t column, std::string_view row, std::int32_t style) {
        put("<c r=\"");
        putColumn(column);
        put(row);
        *p_++ = '"';
        if (style != 0) {
            put(" s=\"");
            putSigned(style);
            *p_++ = '"';
        }
    }
    void appendTo(std::string& out) {
        out.append(bytes_, static_cast<std::size_t>(p_ - bytes_));
        p_ = bytes_;
    }

private:
    // Column letters (3), the row's and the style's digits (20 each), one number text (at most 32)
    // and the fixed markup fit.
    char bytes_[160];
    char* p_ = bytes_;
};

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

void appendInterned(XMLWriter& w, std::int64_t column, const RowText& row, std::int32_t style, std::string_view text,
                    std::optional<std::int64_t> index) {
    CellMarkup m;
    m.start(column, row.view(), style);
    if (index) {
        m.put(" t=\"s\"><v>");
        m.putSigned(*index);
        m.put("</v></c>");
        m.appendTo(w.buf);
    } else {
        m.put(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        m.appendTo(w.buf);
        w.writeCellText(text);
        w.buf.append("</t></is></c>", 13);
    }
}

void appendNumberCell(XMLWriter& w, std::int64_t column, const RowText& row, std::int32_t style, double number) {
    CellMarkup m;
    m.start(column, row.view(), style);
    m.put("><v>");
    // Whole numbers within 1e15 are written as their integer, as numberText writes them.
    if (number == std::trunc(number) && std::fabs(number) < 1e15)
        m.putSigned(static_cast<std::int64_t>(number));
    else {
        const std::string text = Cell::numberText(number);
        m.appendTo(w.buf);
        w.buf.append(text);
    }
    m.put("</v></c>");
    m.appendTo(w.buf);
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
            appendNumberCell(w, c, r, cell.style, cell.number);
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
