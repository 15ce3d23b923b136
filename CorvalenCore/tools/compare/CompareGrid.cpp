/*
 * Loads a worksheet into a CompareGrid by streaming its part through SheetGrid::parsePart with
 * row-start, cell and row-end callbacks held by a GridLoader. The loader stores each cell's
 * column, style, value and formula in compact form and records where each row's cells begin. It
 * stops early past a cell limit or after a row limit. When rows or columns arrived out of order it
 * rebuilds the grid sorted, because rowIndex and cellAt search by binary search. The grid's own
 * texts and formulas share one byte buffer addressed by spans, while shared strings stay in the
 * workbook's table, so value and formula return views that last only while the grid lives.
 */
#include "tools/compare/CompareGrid.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "sheet/SheetGrid.h"
#include "text/TextParsing.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>

namespace Corvalen {

namespace {

// The common number text ("12", "-3.25", "1.5E-7") read straight away; anything else (spaces,
// signs, hexadecimal, words) is left to the cell's own reading. Both give the nearest double.
bool plainDecimal(std::string_view text, double& number) {
    // Texts over 64 bytes, or ones not starting with a digit or minus and ending with a digit,
    // take the slower route; e.g. "1.5E-7" passes, while " 12", "+3" and "12." do not.
    if (text.empty() || text.size() > 64) return false;
    const char first = text.front();
    const char last = text.back();
    if (!((first >= '0' && first <= '9') || first == '-') || !(last >= '0' && last <= '9')) return false;
    // from_chars must consume the whole text: "12abc3" stops after 12 and is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

struct GridLoader {
    GridLoader(CompareGrid& grid, std::optional<std::int64_t> maxRows, std::uint64_t cellLimit)
        : grid(grid), maxRows(maxRows), cellLimit(cellLimit) {}

    CompareGrid& grid;
    std::optional<std::int64_t> maxRows;
    std::uint64_t cellLimit;
    // The shared-string count, set by load once the table is loaded and handed to
    // sharedStringIndex for each shared cell.
    std::size_t sstCount = 0;
    // The number of the row now open; startRow compares against it so that a restarted row is not
    // counted as new.
    std::optional<std::int64_t> lastRowStarted;
    // Where the open row's cells begin in grid.cells; closeRow compares it with the cell count to
    // tell whether the row got any cells.
    std::size_t rowFirstCell = 0;
    // Counts closed rows that received a cell, which is what maxRows limits.
    std::int64_t rowsWithCells = 0;
    // These turn false at the first row or column that is not above the previous one, and they
    // decide whether load calls putInOrder.
    bool rowsAscending = true;
    bool columnsAscending = true;
    std::int32_t lastCol = 0;

    // Returns the new span's position in texts, which the cell stores as its index.
    std::uint64_t keepText(std::string_view text) {
        grid.texts.push_back({grid.textBytes.size(), text.size()});
        grid.textBytes.append(text);
        return grid.texts.size() - 1;
    }

    bool startRow(std::int64_t row) {
        // Once maxRows rows with cells are held, the start of a different row records its number
        // and unwinds the parse with cancelled, which load recognises by truncatedAtRow; e.g. with
        // maxRows 100, reading stops at the first new row after 100 rows with cells.
        if (maxRows && rowsWithCells >= *maxRows && lastRowStarted != row) {
            grid.truncatedAtRow = row;
            throw CorvalenError::cancelled();
        }
        lastRowStarted = row;
        rowFirstCell = grid.cells.size();
        lastCol = 0;
        return true;
    }

    void appendCell(Cell& cell) {
        // The check comes before the add, so at most cellLimit cells are held.
        if (grid.cells.size() >= cellLimit)
            throw CorvalenError::tooLarge("The sheet " + grid.name + " has more than " + std::to_string(cellLimit) +
                                          " cells; it is too large for this operation. Split it into smaller "
                                          "sheets or files first.");
        CompareCell& out = grid.cells.emplace_back();
        out.col = cell.colS;
        out.style = cell.styleS;
        out.plainNumber = cell.tcode == Cell::typeNone || cell.tcode == Cell::typeNumber;
        // lastCol is 0 at each row start; a column not above the previous one, including a repeat,
        // marks the grid for putInOrder.
        if (cell.colS <= lastCol) columnsAscending = false;
        lastCol = cell.colS;
        // Three routes, in order: a plain number with no extra data is parsed directly; a
        // shared-string cell keeps its index without reading the string, unless its extra data
        // marks a new string; anything else reads the cell's full value. An index that
        // sharedStringIndex rejects leaves the cell empty.
        if (out.plainNumber && !cell.ext && plainDecimal(cell.v.view(), out.number)) {
            out.store = CompareCell::Store::number;
        } else if (cell.tcode == Cell::typeShared && !(cell.ext && cell.ext->newString)) {
            if (const auto index = cell.sharedStringIndex(sstCount)) {
                out.store = CompareCell::Store::sharedString;
                out.index = *index;
            }
        } else {
            const CellValue value = cell.value(*grid.sst);
            switch (value.kind()) {
            case CellValue::Kind::number:
                out.store = CompareCell::Store::number;
                out.number = value.numberValue();
                break;
            case CellValue::Kind::string:
                out.store = CompareCell::Store::text;
                out.index = keepText(value.textValue());
                break;
            case CellValue::Kind::boolean:
                out.store = CompareCell::Store::boolean;
                out.index = value.boolValue() ? 1 : 0;
                break;
            case CellValue::Kind::error:
                out.store = CompareCell::Store::error;
                out.index = keepText(value.textValue());
                break;
            case CellValue::Kind::empty:
                break;
            }
        }
        // The cell holds the formula's 1-based position, so 0 can mean no formula.
        if (const CellFormula* formula = cell.formula()) {
            grid.formulas.push_back({grid.textBytes.size(), formula->text.size()});
            grid.textBytes.append(formula->text);
            out.formula = static_cast<std::uint32_t>(grid.formulas.size());
        }
        grid.maxRow = std::max(grid.maxRow, cell.row());
        grid.maxCol = std::max(grid.maxCol, cell.col());
    }

    void closeRow(std::int64_t row) {
        // A row that got no cells leaves no entry, so rows and rowStarts list only rows holding
        // cells.
        if (grid.cells.size() == rowFirstCell) return;
        if (!grid.rows.empty() && grid.rows.back() >= row) rowsAscending = false;
        grid.rows.push_back(static_cast<std::int32_t>(row));
        grid.rowStarts.push_back(static_cast<std::uint32_t>(rowFirstCell));
        ++rowsWithCells;
    }

    // Rows in ascending order, one entry per row number, cells of a row by ascending column with
    // the first of a repeated column kept. Only damaged or unusual files need this.
    void putInOrder() {
        // This runs before load adds the closing rowStarts entry, so each row ends where the next
        // begins, and the last one ends at the cell count.
        const std::size_t rowCount = grid.rows.size();
        std::vector<std::uint32_t> ends(rowCount);
        for (std::size_t i = 0; i < rowCount; ++i)
            ends[i] = i + 1 < rowCount ? grid.rowStarts[i + 1] : static_cast<std::uint32_t>(grid.cells.size());
        std::vector<std::size_t> order(rowCount);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // The stable sort keeps rows that share a number in file order, so their cells are joined
        // in that order.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return grid.rows[a] < grid.rows[b]; });
        std::vector<CompareCell> cells;
        cells.reserve(grid.cells.size());
        std::vector<std::int32_t> rows;
        std::vector<std::uint32_t> starts;
        for (std::size_t k = 0; k < rowCount;) {
            const std::int32_t row = grid.rows[order[k]];
            const std::size_t first = cells.size();
            for (; k < rowCount && grid.rows[order[k]] == row; ++k)
                cells.insert(cells.end(), grid.cells.begin() + grid.rowStarts[order[k]],
                             grid.cells.begin() + ends[order[k]]);
            // A stable sort by column followed by unique keeps the first cell of each column in
            // file order; e.g. row 5 given with columns 3 and 1, then again with column 1, ends as
            // columns 1 and 3, holding the earlier column-1 cell.
            std::stable_sort(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end(),
                             [](const CompareCell& a, const CompareCell& b) { return a.col < b.col; });
            const auto last = std::unique(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end(),
                                          [](const CompareCell& a, const CompareCell& b) { return a.col == b.col; });
            cells.erase(last, cells.end());
            rows.push_back(row);
            starts.push_back(static_cast<std::uint32_t>(first));
        }
        grid.cells = std::move(cells);
        grid.rows = std::move(rows);
        grid.rowStarts = std::move(starts);
    }
};

// The cells worth reserving: what the sheet's dimension declares, within what its part can hold.
std::int64_t reservedCells(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t maxCells,
                           std::optional<std::int64_t> maxRows) {
    std::optional<CellRange> dimension;
    // A dimension that cannot be scanned or parsed only loses the estimate.
    try {
        if (const auto ref = WorkbookInspection::scanDimension(workbook.package(), sheet.part))
            dimension = A1::parseRange(*ref);
    } catch (...) {
        // Only a saving: a sheet without a usable dimension still loads.
    }
    const ZipArchive::Entry* entry = workbook.package().zip().entry(sheet.part);
    // With no entry for the part, nothing is reserved.
    if (!entry) return 0;
    // Deflate expands at most 1,032 times; the declared size is only the file's word.
    constexpr std::uint64_t deflateMaxRatio = 1032;
    std::uint64_t bound = entry->size;
    // The test divides rather than multiplies, so compressedSize times 1,032 is formed only when
    // it stays below the declared size; e.g. 1,000 compressed bytes declaring 10,000,000 give
    // 9,689, which is above 1,000, so the bound becomes 1,032,000.
    if (entry->method != 0 && entry->compressedSize < bound / deflateMaxRatio)
        bound = entry->compressedSize * deflateMaxRatio;
    // A stored entry holds its bytes unchanged, so its compressed size bounds it too.
    if (entry->method == 0) bound = std::min(bound, entry->compressedSize);
    const auto partBytes =
        static_cast<std::int64_t>(std::min<std::uint64_t>(bound, std::numeric_limits<std::int64_t>::max()));
    // The row limit is passed as a count plus a flag telling whether there is no limit at all.
    return SheetGrid::reservation(dimension, partBytes, maxCells, maxRows.value_or(0), !maxRows);
}

} // namespace

CompareGrid CompareGrid::load(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t maxCells,
                              std::optional<std::int64_t> maxRows, CancelTest cancel) {
    CompareGrid grid;
    grid.name = sheet.name;
    grid.sst = workbook.sharedStringTable();
    // The limit is clamped to 0 through INT32_MAX so every cell position fits the 32-bit
    // rowStarts; a negative maxCells makes the first cell throw tooLarge.
    GridLoader loader(grid, maxRows,
                      static_cast<std::uint64_t>(std::clamp<std::int64_t>(
                          maxCells, 0, std::numeric_limits<std::int32_t>::max())));
    loader.sstCount = grid.sst->size();
    grid.cells.reserve(static_cast<std::size_t>(reservedCells(workbook, sheet, maxCells, maxRows)));

    // The second argument of the row-start callback is ignored; the loader needs only the row
    // number.
    auto startRow = [&](std::int64_t row, bool) { return loader.startRow(row); };
    auto appendCell = [&](Cell& cell) { loader.appendCell(cell); };
    auto closeRow = [&](std::int64_t row) { loader.closeRow(row); };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = startRow;
    callbacks.cell = appendCell;
    callbacks.rowEnd = closeRow;
    try {
        SheetGrid::parsePart(workbook, sheet, cancel, callbacks);
    } catch (const CorvalenError& error) {
        // Only the loader's own row-limit stop, a cancelled error with truncatedAtRow set, is
        // swallowed; a user's cancellation and every other error propagate.
        if (!(grid.truncatedAtRow && error.kind() == CorvalenError::Kind::cancelled)) throw;
    }
    // Sorting runs only when needed, and before the closing rowStarts entry, because putInOrder
    // rebuilds rowStarts without it.
    if (!loader.rowsAscending || !loader.columnsAscending) loader.putInOrder();
    grid.rowStarts.push_back(static_cast<std::uint32_t>(grid.cells.size()));
    // A dimension that promised far more cells than came gives its room back.
    if (grid.cells.capacity() > grid.cells.size() + grid.cells.size() / 8) grid.cells.shrink_to_fit();
    grid.textBytes.shrink_to_fit();
    return grid;
}

std::optional<std::size_t> CompareGrid::rowIndex(std::int64_t row) const {
    // Binary search that relies on rows being ascending without repeats, as load leaves them.
    const auto found = std::lower_bound(rows.begin(), rows.end(), row);
    if (found == rows.end() || *found != row) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

const CompareCell* CompareGrid::cellAt(std::span<const CompareCell> row, std::int64_t col) {
    // Relies on the row's cells being ascending by column without repeats, as load leaves them.
    const auto found = std::lower_bound(row.begin(), row.end(), col,
                                        [](const CompareCell& c, std::int64_t column) { return c.col < column; });
    if (found == row.end() || found->col != col) return nullptr;
    return &*found;
}

CompareValue CompareGrid::value(const CompareCell& cell) const {
    CompareValue value;
    switch (cell.store) {
    case CompareCell::Store::empty: break;
    case CompareCell::Store::number:
        value.kind = CompareValue::Kind::number;
        value.number = cell.number;
        break;
    case CompareCell::Store::sharedString:
        value.kind = CompareValue::Kind::text;
        // Returns a view into the shared-string table with no copy; it stays valid while the grid
        // holds its sst.
        value.text = (*sst)[static_cast<std::size_t>(cell.index)].plain;
        break;
    case CompareCell::Store::text:
        value.kind = CompareValue::Kind::text;
        // A view into textBytes, valid only while that buffer is unchanged.
        value.text = ownText(cell.index);
        break;
    case CompareCell::Store::boolean:
        value.kind = CompareValue::Kind::boolean;
        value.boolean = cell.index != 0;
        break;
    case CompareCell::Store::error:
        value.kind = CompareValue::Kind::error;
        value.text = ownText(cell.index);
        break;
    }
    return value;
}

std::string_view CompareGrid::formula(const CompareCell& cell) const {
    // A stored n refers to formulas[n - 1].
    if (cell.formula == 0) return {};
    const Span& span = formulas[cell.formula - 1];
    return std::string_view(textBytes).substr(span.offset, span.size);
}

std::string CompareGrid::text(const CompareCell& cell, std::span<const NumFmt::DateKind> dateKinds,
                              bool date1904) const {
    const CompareValue shown = value(cell);
    switch (shown.kind) {
    case CompareValue::Kind::number: {
        const double x = shown.number;
        // Only untyped or "n" numbers whose style falls inside dateKinds can show as dates; any
        // other number shows as plain number text.
        if (cell.plainNumber && cell.style >= 0 && static_cast<std::size_t>(cell.style) < dateKinds.size()) {
            switch (dateKinds[static_cast<std::size_t>(cell.style)]) {
            case NumFmt::DateKind::date:
                // A serial that formatSerial cannot show falls through to the plain number text,
                // as does a negative duration.
                if (auto formatted = TextParsing::formatSerial(date1904, false, x)) return std::move(*formatted);
                break;
            case NumFmt::DateKind::time:
                if (auto formatted = TextParsing::formatSerial(date1904, true, x)) return std::move(*formatted);
                break;
            case NumFmt::DateKind::duration:
                if (x >= 0) return TextParsing::formatDuration(x);
                break;
            case NumFmt::DateKind::none: break;
            }
        }
        return Cell::numberText(x);
    }
    case CompareValue::Kind::text:
    case CompareValue::Kind::error: return std::string(shown.text);
    case CompareValue::Kind::boolean: return shown.boolean ? "TRUE" : "FALSE";
    case CompareValue::Kind::empty: break;
    }
    // Empty cells give an empty string.
    return {};
}

} // namespace Corvalen
