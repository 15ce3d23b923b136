#include "output/OutputWorkbook.h"

#include "output/NewWorksheet.h"
#include "package/XMLWriter.h"
#include "workbook/A1.h"
#include "package/Cell.h"
#include "text/TextParsing.h"
#include "workbook/ContentTypeNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvalen {

namespace {

// Cells' markup is written through a raw pointer into a scratch area that only grows, then
// appended to the writer's buffer at once: a string append per piece costs more than its bytes,
// and growing the writer's buffer for the window would clear it first.
class CellMarkup {
public:
    // Column letters (3), the row's and the style's digits (20 each), a number text and the
    // fixed markup fit.
    static constexpr std::size_t cellBound = 96 + Cell::numberTextBytes;
    static constexpr std::size_t slack = 32;

    CellMarkup(std::string& buf, std::string& scratch) : buf_(buf), scratch_(scratch) {}
    // Room for `cells` more cells; nothing else may write to the buffer until close.
    void open(std::size_t cells) {
        if (scratch_.size() < cells * cellBound + slack) scratch_.resize(cells * cellBound + slack);
        p_ = scratch_.data();
    }
    void close() { buf_.append(scratch_.data(), static_cast<std::size_t>(p_ - scratch_.data())); }

    void put(char c) { *p_++ = c; }
    void put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // Short copies move a fixed 16 or 32 bytes, which the compiler turns into a few moves rather
    // than a call: the window has `slack` bytes past its bound, and the caller vouches that the
    // source can be read that far.
    template <std::size_t fixed>
    void putFixed(std::string_view s) {
        std::memcpy(p_, s.data(), fixed);
        p_ += s.size();
    }
    void putInt(std::uint64_t n) {
        std::size_t digits = 1;
        for (std::uint64_t m = n; m >= 10; m /= 10) ++digits;
        p_ += digits;
        char* at = p_;
        do {
            *--at = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
    }
    void putSigned(std::int64_t n) {
        if (n < 0) put('-');
        putInt(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    }
    void putColumn(std::int64_t column) {
        if (column <= 26) {
            put(static_cast<char>('A' + column - 1));
            return;
        }
        char scratch[4];
        char* at = scratch + sizeof scratch;
        for (std::int64_t n = column; n > 0; n = (n - 1) / 26) *--at = static_cast<char>('A' + (n - 1) % 26);
        put(std::string_view(at, static_cast<std::size_t>(scratch + sizeof scratch - at)));
    }
    // The start of a cell up to its type attribute, closing the row's start tag first:
    // <c r="B12" s="3"
    void start(XMLWriter& w, std::int64_t column, std::string_view row, std::int32_t style) {
        if (w.pendingOpen) {
            put('>');
            w.pendingOpen = false;
        }
        put("<c r=\"");
        putColumn(column);
        putFixed<16>(row); // row numbers have at most 7 digits
        put('"');
        if (style != 0) {
            put(" s=\"");
            putSigned(style);
            put('"');
        }
    }

private:
    std::string& buf_;
    std::string& scratch_;
    char* p_ = nullptr;
};

// The row number's digits, written once per row rather than once per cell.
struct RowText {
    char digits[20]; // at least 16, which CellMarkup copies at once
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

// A text cell through the plain writer calls (no markup window open).
void appendInterned(XMLWriter& w, std::string& scratch, std::int64_t column, const RowText& row, std::int32_t style,
                    std::string_view text, std::optional<std::int64_t> index) {
    CellMarkup m(w.buf, scratch);
    m.open(1);
    m.start(w, column, row.view(), style);
    if (index) {
        m.put(" t=\"s\"><v>");
        m.putSigned(*index);
        m.put("</v></c>");
        m.close();
    } else {
        m.put(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        m.close();
        w.writeCellText(text);
        w.buf.append("</t></is></c>", 13);
    }
}

void appendTextCell(XMLWriter& w, std::string& scratch, std::int64_t column, const RowText& row, std::int32_t style,
                    std::string_view text, GenCounters& counters, SSTBuilder& sst) {
    std::optional<std::string> cut = TextParsing::clampToCellLimit(text);
    if (cut) {
        counters.textsCut += 1;
        text = *cut;
    }
    appendInterned(w, scratch, column, row, style, text, sst.internText(text));
}

// Texts within the cell limit are staged, in cell order; the rest take the plain path.
bool staged(const GenCell& cell) {
    return cell.kind == GenCell::Kind::text &&
           (cell.text.size() <= TextParsing::cellLimitUnits || !TextParsing::clampToCellLimit(cell.text));
}

} // namespace

void OutputWorkbook::writeGeneratedRows(std::span<const GenCell> row, GenCounters& counters, XMLWriter& w,
                                        OutputWorkbook& workbook) {
    SSTBuilder& sst = workbook.sst_;
    const std::size_t inRange = std::min(row.size(), static_cast<std::size_t>(A1::maxColumns));
    if (counters.rowsWritten >= A1::maxRows) {
        counters.rowsDropped += 1;
        for (std::size_t i = 0; i < inRange; ++i)
            if (staged(row[i])) sst.dropStaged(row[i].text);
        return;
    }
    const RowText r(++counters.rowsWritten);
    w.closePendingTag();
    w.buf.append("<row r=\"", 8);
    w.buf.append(r.view());
    w.buf.push_back('"');
    w.pendingOpen = true;
    // A row that was not staged ahead is staged here, so that its own texts' fetches overlap.
    if (sst.stagedCount() == 0) workbook.stageGeneratedRow(row);
    std::string& scratch = workbook.generatedMarkup_;
    CellMarkup m(w.buf, scratch);
    m.open(inRange);
    // A cell that needs the plain writer calls closes the window and opens it again after.
    const auto plain = [&](std::size_t i, auto&& write) {
        m.close();
        write();
        m.open(inRange - i - 1);
    };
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
            if (staged(cell)) {
                const std::optional<std::int64_t> index = sst.internStaged(cell.text);
                if (index) {
                    m.start(w, c, r.view(), cell.style);
                    m.put(" t=\"s\"><v>");
                    m.putSigned(*index);
                    m.put("</v></c>");
                } else {
                    plain(i, [&] { appendInterned(w, scratch, c, r, cell.style, cell.text, std::nullopt); });
                }
            } else {
                plain(i, [&] { appendTextCell(w, scratch, c, r, cell.style, cell.text, counters, sst); });
            }
            break;
        case GenCell::Kind::number:
            if (!std::isfinite(cell.number)) {
                // A value no number cell can hold is kept visible as its text.
                plain(i, [&] {
                    appendTextCell(w, scratch, c, r, cell.style, Cell::numberText(cell.number), counters, sst);
                });
                break;
            }
            Cell::NumberTextBuffer digits;
            const std::string_view text = Cell::writeNumberText(cell.number, digits);
            m.start(w, c, r.view(), cell.style);
            m.put("><v>");
            if (text.size() <= 32 && text.data() + 32 <= digits + sizeof digits) m.putFixed<32>(text);
            else m.put(text);
            m.put("</v></c>");
            break;
        }
    }
    m.close();
    w.end("row");
    w.flushIfFull();
}

void OutputWorkbook::stageGeneratedRow(std::span<const GenCell> row) {
    const std::size_t inRange = std::min(row.size(), static_cast<std::size_t>(A1::maxColumns));
    for (std::size_t i = 0; i < inRange; ++i)
        if (staged(row[i])) sst_.stageText(row[i].text);
}

OutputWorkbook::GeneratedCounts OutputWorkbook::addGeneratedSheet(const std::string& name,
                                                                  std::span<const double> columnWidths,
                                                                  std::int64_t frozenRows, std::int64_t filterColumns,
                                                                  RowsProducer rows) {
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheets_.size() + 1) + ".xml";
    GenCounters counters;
    // Texts staged ahead belong to this sheet's rows and point into its producer's memory.
    sst_.clearStaged();
    struct ClearStaged {
        SSTBuilder& sst;
        ~ClearStaged() { sst.clearStaged(); }
    } clearAfter{sst_};
    addNewWorksheet(zip_, part, *this, frozenRows, columnWidths, rows, counters, filterColumns);
    written_.insert(part);
    overrides_[part] = std::string(CT::worksheet);
    // Readers other than Excel (LibreOffice among them) apply a sheet's auto-filter only when the
    // workbook also names its range.
    if (filterColumns > 0 && counters.rowsWritten > 0) {
        std::string quoted;
        for (char ch : name) {
            if (ch == '\'') quoted += '\'';
            quoted += ch;
        }
        definedNames_.push_back({"_xlnm._FilterDatabase", static_cast<std::int64_t>(sheets_.size()), true, {},
                                "'" + quoted + "'!$A$1:$" + A1::columnLetters(std::min(filterColumns, counters.highestColumn)) +
                                    "$" + std::to_string(counters.rowsWritten)});
    }
    sheets_.push_back({name, part, "visible"});
    return {counters.rowsDropped, counters.cellsDropped, counters.textsCut};
}

} // namespace Corvalen
