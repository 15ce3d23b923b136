/*
 * Looks up cells of a SheetGrid by row and column and renders a cell as text. Rows sit in the
 * sorted `rows` vector, and each row's cells are the slice of `cells` from `rowStarts` to
 * `rowEnds` at the row's index, sorted by column, so finding a cell takes two binary searches. A
 * cell's value is read through the shared-string list when one is set. `text` turns a number into
 * date, time or duration text when the cell's style marks it as one.
 */
#include "sheet/SheetGrid.h"

#include "text/TextParsing.h"

#include <algorithm>

namespace Corvalen {

// `rows` must be ascending with each row once. For example, rows {2, 5, 9} give index 1 for row 5,
// and nullopt for row 6, where lower_bound stops at 9.
std::optional<std::size_t> SheetGrid::rowIndex(std::int64_t row) const {
    const auto found = std::lower_bound(rows.begin(), rows.end(), row);
    if (found == rows.end() || *found != row) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

std::span<const Cell> SheetGrid::cellsInRow(std::int64_t row) const {
    const auto index = rowIndex(row);
    // A row with no entry yields an empty span, so `cell` finds nothing in it.
    if (!index) return {};
    return std::span<const Cell>(cells).subspan(static_cast<std::size_t>(rowStarts[*index]),
                                                static_cast<std::size_t>(rowEnds[*index] - rowStarts[*index]));
}

const Cell* SheetGrid::cell(std::int64_t row, std::int64_t col) const {
    const std::span<const Cell> inRow = cellsInRow(row);
    // The comparator takes the cell first and the column second, as lower_bound's heterogeneous
    // form requires.
    const auto found = std::lower_bound(inRow.begin(), inRow.end(), col,
                                        [](const Cell& c, std::int64_t column) { return c.col() < column; });
    if (found == inRow.end() || found->col() != col) return nullptr;
    return &*found;
}

CellValue SheetGrid::valueOfCell(const Cell& c) const {
    // A grid without a table passes an empty list, so the cell resolves against no strings.
    if (!sst) return c.value(SharedStringList());
    return c.value(*sst);
}

CellValue SheetGrid::value(std::int64_t row, std::int64_t col) const {
    const Cell* found = cell(row, col);
    return found ? valueOfCell(*found) : CellValue::empty();
}

std::string SheetGrid::text(const Cell& c, std::span<const NumFmt::DateKind> dateKinds, bool date1904) const {
    const CellValue value = valueOfCell(c);
    if (value.kind() == CellValue::Kind::number) {
        const double x = value.numberValue();
        // Only cells with no type or the number type get date formatting. `styleS` must index into
        // `dateKinds`; a negative or too-large style means a plain number.
        const bool plainType = c.tcode == Cell::typeNone || c.tcode == Cell::typeNumber;
        if (plainType && c.styleS >= 0 && static_cast<std::size_t>(c.styleS) < dateKinds.size()) {
            switch (dateKinds[static_cast<std::size_t>(c.styleS)]) {
            case NumFmt::DateKind::date:
                // When formatSerial gives nothing, the switch breaks and the cell falls back to
                // its plain number text.
                if (auto shown = TextParsing::formatSerial(date1904, false, x)) return std::move(*shown);
                break;
            case NumFmt::DateKind::time:
                if (auto shown = TextParsing::formatSerial(date1904, true, x)) return std::move(*shown);
                break;
            case NumFmt::DateKind::duration:
                // A negative duration is not formatted and falls back to the number text.
                if (x >= 0) return TextParsing::formatDuration(x);
                break;
            case NumFmt::DateKind::none:
                break;
            }
        }
        return Cell::numberText(x);
    }
    return value.text();
}

} // namespace Corvalen
