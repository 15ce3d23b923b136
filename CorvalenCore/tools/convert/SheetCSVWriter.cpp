/*
 * Streams one worksheet's XML events into CSV text. handle tracks element depth: a row start or
 * end at depth 3 opens or closes a record, and a cell at depth 4 is either collected through
 * builder_ or arrives ready-made as a cell event. Both kinds reach writeCell, which pads skipped
 * columns with delimiters and writes the text that cellText produces. Blank rows are kept only as
 * a count and written just before a later row with content, so trailing blank rows never appear.
 * Text collects in buffer_ and goes to the sink once it reaches flushBytes, encoded on the way
 * unless the encoding is UTF-8. The caller must finish with flush(true).
 */
#include "tools/convert/SheetCSVWriter.h"

#include "package/XMLEscaping.h"
#include "workbook/A1.h"
#include "text/CSVEncoding.h"
#include "text/CSVWriter.h"
#include "text/TextParsing.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Corvalen {

namespace {

enum class RowNumber : std::uint8_t { read, notANumber, outOfRange };

// The r attribute of a row as a decimal integer; digits beyond 64 bits are out of range.
RowNumber readRowNumber(std::string_view text, std::int64_t& row) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, row);
    // With an out-of-range value, from_chars still moves ptr past all the digits, so that case
    // reaches the check below instead of being called notANumber.
    if (text.empty() || ptr != end) return RowNumber::notANumber;
    if (ec == std::errc::result_out_of_range) return RowNumber::outOfRange;
    if (ec != std::errc()) return RowNumber::notANumber;
    return RowNumber::read;
}

// A plain decimal number as the common cell stores it: an optional minus, then a digit, then
// digits, a point and an exponent. Such text reads the same with from_chars as with the general
// reader of cell values; anything else goes to that reader.
std::optional<double> plainNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::size_t first = text.front() == '-' ? 1 : 0;
    // Requiring a digit first rejects ".5", "+1", leading spaces, and the "inf" and "nan"
    // spellings that from_chars would otherwise accept.
    if (first >= text.size() || text[first] < '0' || text[first] > '9') return std::nullopt;
    double x = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, x);
    if (ptr != end || ec != std::errc()) return std::nullopt;
    return x;
}

bool beginsLikeAFormula(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

SheetCSVWriter::SheetCSVWriter(Setup setup, Sink sink, int)
    : setup_(std::move(setup)), sink_(sink) {
    // Reserves twice the flush threshold up front.
    buffer_.reserve(2 * flushBytes);
}

void SheetCSVWriter::handle(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start: {
        // Depth is counted for every start, including those inside a cell, so every end must be
        // matched by a decrement.
        ++depth_;
        if (builder_) {
            builder_->feed(event);
            return;
        }
        const std::string_view local = XML::localName(event.name);
        // A row is recognised at depth 3 and a cell at depth 4. A builder is created with the
        // current row and the expected column, and it receives every event until feed reports that
        // the cell has ended.
        if (depth_ == 3 && local == "row") startRow(event.attrs);
        else if (depth_ == 4 && local == "c") builder_.emplace(event.attrs, currentRow_, nextColumn_);
        else if (local == "mergeCell") mergedCellsSeen_ = true;
        return;
    }
    case XEvent::Kind::end:
        if (builder_) {
            // Depth is decremented before feeding, so the cell's own end event leaves the depth at
            // the row's level.
            --depth_;
            if (builder_->feed(event)) {
                const std::int64_t column = builder_->cell.col();
                // The next column follows the cell's own column, so a following cell without a
                // reference continues from it.
                nextColumn_ = column + 1;
                // A cell outside the grid still moves nextColumn_ but is not written.
                if (!builder_->outsideGrid) writeCell(builder_->cell, column);
                builder_.reset();
            }
            return;
        }
        if (depth_ == 3 && XML::localName(event.name) == "row") endRow();
        --depth_;
        return;
    case XEvent::Kind::text:
        if (builder_) builder_->feed(event);
        return;
    case XEvent::Kind::other:
        return;
    case XEvent::Kind::cell: {
        const Cell& cell = *event.cell;
        // When colS is zero the cell takes nextColumn_ as its column.
        const std::int64_t column = cell.colS == 0 ? nextColumn_ : cell.col();
        nextColumn_ = column + 1;
        writeCell(cell, column);
        return;
    }
    }
}

void SheetCSVWriter::startRow(std::span<const XAttr> attrs) {
    // A missing or non-numeric r means the row after the previous one; an out-of-range r becomes 0
    // and fails the limit check below.
    std::int64_t row = currentRow_ + 1;
    for (const XAttr& attr : attrs) {
        if (attr.name != "r") continue;
        std::int64_t read = 0;
        switch (readRowNumber(attr.value, read)) {
        case RowNumber::read: row = read; break;
        case RowNumber::outOfRange: row = 0; break;
        case RowNumber::notANumber: break;
        }
    }
    if (row < 1 || row > A1::maxRows)
        throw CorvalenError::corrupt(setup_.fileName, "sheet " + setup_.sheetName +
                                                          " has a row number outside Excel's limit of 1,048,576");
    currentRow_ = row;
    rowOpen_ = true;
    nextColumn_ = 1;
    lastColumn_ = 0;
    cellWritten_ = false;
    rowHasContent_ = false;
    pendingDelimiters_ = 0;
    // With lastRow_ = 2 and a new row 5, rows 3 and 4 become two pending blank lines and lastRow_
    // becomes 4. A row number at or below lastRow_ adds nothing.
    if (row - 1 > lastRow_) {
        pendingBlankRows_ += row - 1 - lastRow_;
        lastRow_ = row - 1;
    }
}

void SheetCSVWriter::endRow() {
    // The delimiters of trailing empty cells are written here, but only when the row had content.
    // A row without content becomes one more pending blank line.
    if (rowHasContent_) {
        appendPendingDelimiters();
        buffer_.append(setup_.lineEnding);
        ++rowsWritten_;
    } else {
        ++pendingBlankRows_;
    }
    lastRow_ = currentRow_;
    rowOpen_ = false;
    lastColumn_ = 0;
    cellWritten_ = false;
    rowHasContent_ = false;
    pendingDelimiters_ = 0;
    flush(false);
}

void SheetCSVWriter::writeCell(const Cell& cell, std::int64_t column) {
    // A cell outside a row has no record to go into, and one past XFD no field.
    if (!rowOpen_ || column <= lastColumn_ || column > A1::maxColumns) return;
    const std::string_view text = cellText(cell);
    // A first cell in column 3 adds 2 delimiters, and a next cell in column 5 adds 5 - 3 = 2 more.
    pendingDelimiters_ += cellWritten_ ? column - lastColumn_ : column - 1;
    lastColumn_ = column;
    cellWritten_ = true;
    // An empty cell still advances the column and keeps its delimiters pending.
    if (text.empty()) return;
    if (!rowHasContent_) {
        rowHasContent_ = true;
        appendPendingBlankLines();
    }
    appendPendingDelimiters();
    CSV::appendField(text, setup_.delimiter, buffer_);
    // A row with content is never cut back, so a long one can go out before it ends.
    if (buffer_.size() >= flushBytes) flush(false);
}

std::string_view SheetCSVWriter::cellText(const Cell& cell) {
    const SharedStringList& sst = *setup_.sharedStrings;
    if (cell.tcode == Cell::typeShared && !(cell.ext && cell.ext->newString)) {
        // An index that is invalid for the table gives empty text, which is counted as a missing
        // result if the cell has a formula.
        if (const auto index = cell.sharedStringIndex(sst.size())) return guarded(sst[*index].plain);
        if (cell.formula()) ++formulasWithoutResult_;
        return {};
    }
    if ((cell.tcode == Cell::typeNone || cell.tcode == Cell::typeNumber) && cell.v && !(cell.ext && cell.ext->newString)) {
        const std::string_view stored = cell.v.view();
        // Most stored numbers are already written as export writes them.
        if (dateKind(cell) == NumFmt::DateKind::none && CSVNumberText::isOwnExportText(stored)) {
            if (!setup_.decimalComma || stored.find('.') == std::string_view::npos) return stored;
            std::memcpy(number_, stored.data(), stored.size()); // at most 21 bytes
            std::replace(number_, number_ + stored.size(), '.', ',');
            return {number_, stored.size()};
        }
        if (const auto x = plainNumber(stored)) return numberText(cell, *x);
    }
    // General path through the cell's value. The views returned from scratch_ and number_ stay
    // valid only until the next call, and writeCell appends them at once.
    value_ = cell.value(sst);
    switch (value_.kind()) {
    case CellValue::Kind::number: return numberText(cell, value_.numberValue());
    case CellValue::Kind::string: return guarded(value_.textValue());
    case CellValue::Kind::boolean: return value_.boolValue() ? "TRUE" : "FALSE";
    case CellValue::Kind::error: return value_.textValue();
    case CellValue::Kind::empty: break;
    }
    if (cell.formula()) ++formulasWithoutResult_;
    return {};
}

// The date kind of a number cell's format; only cells of no type or number type have one.
NumFmt::DateKind SheetCSVWriter::dateKind(const Cell& cell) const {
    const bool plainType = cell.tcode == Cell::typeNone || cell.tcode == Cell::typeNumber;
    if (!plainType || cell.styleS < 0 || static_cast<std::size_t>(cell.styleS) >= setup_.dateKinds.size())
        return NumFmt::DateKind::none;
    return setup_.dateKinds[static_cast<std::size_t>(cell.styleS)];
}

std::string_view SheetCSVWriter::numberText(const Cell& cell, double number) {
    switch (const NumFmt::DateKind kind = dateKind(cell)) {
    case NumFmt::DateKind::duration:
        // A negative duration falls through and is written as a plain number.
        if (number >= 0) return scratch_ = TextParsing::formatDuration(number);
        break;
    case NumFmt::DateKind::date:
    case NumFmt::DateKind::time:
        // When formatSerial gives no text, the value is written as a plain number.
        if (auto shown = TextParsing::formatSerial(setup_.date1904, kind == NumFmt::DateKind::time, number))
            return scratch_ = std::move(*shown);
        break;
    case NumFmt::DateKind::none: break;
    }
    // The text is written into number_, and the returned view points there.
    const std::string_view text = Cell::writeExportNumberText(number, number_);
    if (setup_.decimalComma) std::replace(number_, number_ + text.size(), '.', ',');
    return text;
}

std::string_view SheetCSVWriter::guarded(std::string_view text) {
    if (!beginsLikeAFormula(text)) return text;
    ++guardedTextCells_;
    switch (setup_.guard) {
    // With quote, "=SUM(A1)" becomes "'=SUM(A1)"; with tab, the prefix is a tab character.
    case CSVFormulaGuard::quote: scratch_.assign(1, '\''); break;
    case CSVFormulaGuard::tab: scratch_.assign(1, '\t'); break;
    case CSVFormulaGuard::off: return text;
    }
    scratch_.append(text);
    return scratch_;
}

void SheetCSVWriter::appendPendingBlankLines() {
    // Each blank line is counted in rowsWritten_ and may trigger a flush.
    for (; pendingBlankRows_ > 0; --pendingBlankRows_) {
        buffer_.append(setup_.lineEnding);
        ++rowsWritten_;
        flush(false);
    }
}

void SheetCSVWriter::appendPendingDelimiters() {
    if (pendingDelimiters_ == 1) {
        // The common case: one delimiter before the next field.
        buffer_.push_back(static_cast<char>(setup_.delimiter));
        pendingDelimiters_ = 0;
        if (buffer_.size() >= flushBytes) flush(false);
        return;
    }
    while (pendingDelimiters_ > 0) {
        // Long runs of delimiters are appended in pieces no larger than the flush threshold,
        // flushing after each piece, so the buffer does not grow with the run's length.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(pendingDelimiters_, flushBytes));
        buffer_.append(n, static_cast<char>(setup_.delimiter));
        pendingDelimiters_ -= static_cast<std::int64_t>(n);
        flush(false);
    }
}

void SheetCSVWriter::flush(bool force) {
    // Without force, nothing goes out below the threshold; with force, any remainder goes out.
    if (buffer_.empty() || (!force && buffer_.size() < flushBytes)) return;
    if (setup_.chunkEncoding == TextEncoding::utf8 || setup_.chunkEncoding == TextEncoding::utf8BOM) {
        sink_(buffer_);
    } else {
        // The file's mark was written once at its start; no chunk carries one of its own.
        encoded_.clear();
        // appendEncoded returns the number of characters it replaced, and their total is what
        // writeSheet reports as written as ?.
        charactersReplaced_ += static_cast<std::int64_t>(CSV::appendEncoded(encoded_, buffer_, setup_.chunkEncoding));
        sink_(encoded_);
    }
    buffer_.clear();
}

} // namespace Corvalen
