#pragma once

// Turns one worksheet part, event by event, into the records of one delimited text file: rows
// become records, cells become fields in column order, empty columns are held by delimiters and
// blank rows between rows with content by empty lines. Output is gathered as UTF-8 and handed to
// the sink in chunks, encoded into the chosen encoding without a byte-order mark.

#include "package/FunctionRef.h"
#include "package/XEvent.h"
#include "sheet/CellBuilder.h"
#include "package/CellValue.h"
#include "text/TextEncoding.h"
#include "tools/convert/CSVNumberText.h"
#include "tools/convert/Convert.h"
#include "workbook/NumFmt.h"
#include "workbook/SharedStrings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Corvalen {

class SheetCSVWriter {
public:
    // Receives each encoded chunk; may throw (the platform's write error).
    using Sink = FunctionRef<void(std::string_view)>;

    struct Setup {
        const SharedStringList* sharedStrings = nullptr;
        std::span<const NumFmt::DateKind> dateKinds; // by cell-format index
        bool date1904 = false;
        std::uint8_t delimiter = ',';
        bool decimalComma = false;
        CSVFormulaGuard guard = CSVFormulaGuard::quote;
        std::string lineEnding = "\r\n"; // UTF-8
        TextEncoding chunkEncoding = TextEncoding::utf8;
        std::string fileName;  // for the row-number message
        std::string sheetName;
    };

    // A normal flush waits for this much; the buffer starts with twice the room.
    static constexpr std::size_t flushBytes = 1'048'576;

    // The sink must outlive the writer.
    template <class F>
    SheetCSVWriter(Setup setup, F& sink) : SheetCSVWriter(std::move(setup), Sink(sink), 0) {}
    SheetCSVWriter(const SheetCSVWriter&) = delete;
    SheetCSVWriter& operator=(const SheetCSVWriter&) = delete;

    // The push parser's handler. Throws CorvalenError::corrupt for a row number outside the
    // sheet's limit, and whatever the sink throws.
    void operator()(const XEvent& event) { handle(event); }
    void handle(const XEvent& event);

    // Writes the buffer out: always when forced, else once it holds flushBytes or more.
    void flush(bool force);

    std::int64_t rowsWritten() const { return rowsWritten_; } // blank lines included
    bool mergedCellsSeen() const { return mergedCellsSeen_; }
    std::int64_t formulasWithoutResult() const { return formulasWithoutResult_; }
    std::int64_t guardedTextCells() const { return guardedTextCells_; }
    std::int64_t charactersReplaced() const { return charactersReplaced_; }

private:
    SheetCSVWriter(Setup setup, Sink sink, int);

    void startRow(std::span<const XAttr> attrs);
    void endRow();
    void writeCell(const Cell& cell, std::int64_t column);
    std::string_view cellText(const Cell& cell);
    std::string_view numberText(const Cell& cell, double number);
    NumFmt::DateKind dateKind(const Cell& cell) const;
    std::string_view guarded(std::string_view text);
    void appendPendingBlankLines();
    void appendPendingDelimiters();

    Setup setup_;
    Sink sink_;
    std::string encoded_; // a chunk in the file's encoding, reused

    std::string buffer_;
    std::int64_t depth_ = 0;
    std::optional<CellBuilder> builder_;
    bool rowOpen_ = false;
    std::int64_t currentRow_ = 0;
    std::int64_t nextColumn_ = 1;
    std::int64_t lastColumn_ = 0;
    bool cellWritten_ = false;
    bool rowHasContent_ = false;
    // Delimiters of this row not yet in the buffer: they are written before the next non-empty
    // field, or at the end of a row with content, so a row without content leaves nothing to cut.
    std::int64_t pendingDelimiters_ = 0;
    std::int64_t pendingBlankRows_ = 0;
    std::int64_t lastRow_ = 0;

    std::int64_t rowsWritten_ = 0;
    bool mergedCellsSeen_ = false;
    std::int64_t formulasWithoutResult_ = 0;
    std::int64_t guardedTextCells_ = 0;
    std::int64_t charactersReplaced_ = 0;

    // Reused per cell, so that the common cell allocates nothing.
    CellValue value_;
    std::string scratch_;
    Cell::NumberTextBuffer number_;
};

} // namespace Corvalen
