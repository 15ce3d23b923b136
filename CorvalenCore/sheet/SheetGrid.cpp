/*
 * Loads a worksheet part into a SheetGrid by streaming it through SheetPartReader callbacks. The
 * callbacks append cells, build the per-row slice index, and record merges, hidden rows and
 * shared-formula masters. Before parsing, load sizes the cell and row arrays from the declared
 * dimension or from the part's byte bound, to spare regrowth. A row limit is enforced by throwing
 * cancelled from the row-start callback and swallowing that error afterwards. The row index is
 * re-sorted when rows arrive out of order.
 */
#include "sheet/SheetGrid.h"

#include "base/CorvalenError.h"
#include "platform/HugePages.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <limits>
#include <map>

namespace Corvalen {

namespace {

// Bytes the part can inflate to at most: its declared size, and no more than deflate's highest
// ratio allows for its stored bytes (the declared size is the file's word only).
std::int64_t partByteBound(const SourceWorkbook& workbook, const std::string& part) {
    // A part missing from the archive bounds to zero bytes, which reserves nothing.
    const ZipArchive::Entry* entry = workbook.package().zip().entry(part);
    if (!entry) return 0;
    constexpr std::uint64_t deflateMaxRatio = 1032;
    std::uint64_t bound = entry->size;
    // For example, a deflated entry declaring 5,000,000 bytes with 1,000 stored gives 5,000,000 /
    // 1032 = 4,844; 1,000 is below that, so the bound drops to 1,032,000.
    if (entry->method != 0 && entry->compressedSize < bound / deflateMaxRatio)
        bound = entry->compressedSize * deflateMaxRatio;
    // A stored entry (method 0) is not compressed, so its bytes cannot exceed compressedSize.
    if (entry->method == 0) bound = std::min(bound, entry->compressedSize);
    // Clamped so the unsigned bound converts to int64 without wrapping.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(bound, std::numeric_limits<std::int64_t>::max()));
}

} // namespace

std::int64_t SheetGrid::reservation(const std::optional<CellRange>& dimension, std::int64_t partBytes,
                                    std::int64_t maxCells, std::int64_t maxRows, bool unlimitedRows) {
    if (!dimension) return 0;
    const std::int64_t rowCount = dimension->r2 - dimension->r1 + 1;
    const std::int64_t colCount = dimension->c2 - dimension->c1 + 1;
    // Both spans are within the sheet limits, so no product below overflows.
    std::int64_t count = std::min(rowCount * colCount, maxCells);
    // With a row limit, only maxRows rows of the dimension can be read; a negative maxRows counts
    // as zero.
    if (!unlimitedRows) count = std::min(count, colCount * std::max<std::int64_t>(maxRows, 0));
    count = std::min(count, partBytes / minCellBytes);
    // Example: A1:C10 gives 30 cells, maxRows 5 lowers that to 15, and a 40-byte part lowers it to
    // 10. A count above maxReservedCells reserves nothing rather than the cap, and a count below
    // one also gives 0.
    return count >= 1 && count <= maxReservedCells ? count : 0;
}

void SheetGrid::parsePart(const SourceWorkbook& workbook, const SheetRef& sheet, CancelTest cancel,
                          const SheetPartCallbacks& callbacks) {
    SheetPartReader reader(callbacks);
    XMLPushParser parser(workbook.fileName() + ": " + sheet.part, reader);
    parser.fastCells = true;
    // The parser holds the reader's skipSignal by address, so the reader must live until parsing
    // ends, as this local does.
    parser.skipSignal = &reader.skipSignal;
    workbook.package().parsePart(sheet.part, cancel, parser);
    parser.parse(true);
    // Ending with elements still open, or with no root element, means the part was cut short.
    if (parser.depth() != 0 || !parser.rootSeen()) throw CorvalenError::corrupt(parser.label(), "the XML ends early");
}

SheetGrid SheetGrid::load(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t maxCells,
                          std::int64_t maxRows, bool unlimitedRows, CancelTest cancel) {
    SheetGrid grid;
    grid.sst = workbook.sharedStringTable();
    grid.name = sheet.name;

    std::optional<CellRange> dimension;
    // A dimension that is missing or fails to parse leaves `dimension` empty, which leads to the
    // part-size estimate or to no reservation.
    try {
        if (const auto ref = WorkbookInspection::scanDimension(workbook.package(), sheet.part))
            dimension = A1::parseRange(*ref);
    } catch (...) {
        // The estimate only saves regrowth; a sheet that cannot give one still loads.
    }
    const std::int64_t partBytes = partByteBound(workbook, sheet.part);
    // Unlimited reads without a dimension reserve partBytes / 24, so a 2,400,000-byte part
    // reserves 100,000 cells, capped by maxCells and maxReservedCells.
    if (!dimension && unlimitedRows)
        grid.cells.reserve(static_cast<std::size_t>(
            std::clamp<std::int64_t>(std::min(partBytes / usualCellBytes, maxCells), 0, maxReservedCells)));
    if (const std::int64_t reserve = reservation(dimension, partBytes, maxCells, maxRows, unlimitedRows)) {
        grid.cells.reserve(static_cast<std::size_t>(reserve));
        // The row arrays hold one entry per row with cells, so they are also capped by the rows
        // the limit lets through and by the reserved cells.
        std::int64_t rowCount = dimension->r2 - dimension->r1 + 1;
        if (!unlimitedRows) rowCount = std::min(rowCount, maxRows);
        rowCount = std::min(rowCount, reserve);
        grid.rows.reserve(static_cast<std::size_t>(rowCount));
        grid.rowStarts.reserve(static_cast<std::size_t>(rowCount));
        grid.rowEnds.reserve(static_cast<std::size_t>(rowCount));
    }
    // The cells are written once, in order: 2 MiB pages spare a fault per 4 KiB.
    if (grid.cells.capacity() > 0) HugePages::advise(grid.cells.data(), grid.cells.capacity() * sizeof(Cell));

    // The row index holds 32-bit cell positions, so no limit goes past them.
    const std::int64_t cellLimit = std::min<std::int64_t>(maxCells, std::numeric_limits<std::int32_t>::max());
    // State shared by the callbacks: the last row opened, where its cells begin in `cells`, how
    // many rows closed with cells, and whether row numbers arrived strictly increasing.
    std::optional<std::int64_t> lastRowStarted;
    std::size_t rowFirstCell = 0;
    std::int64_t rowsWithCells = 0;
    bool ascending = true;

    auto startRow = [&](std::int64_t row, bool hidden) {
        // Only rows that closed with cells count toward maxRows, and a repeat of the row last
        // started passes. Example: with maxRows 2 and rows 1 and 2 holding cells, the start of row
        // 3 sets truncatedAtRow to 3 and unwinds the parse.
        if (!unlimitedRows && rowsWithCells >= maxRows && lastRowStarted != row) {
            grid.truncatedAtRow = row;
            throw CorvalenError::cancelled();
        }
        lastRowStarted = row;
        rowFirstCell = grid.cells.size();
        if (hidden) grid.hiddenRows.insert(row);
        return true;
    };
    auto appendCell = [&](Cell& cell) {
        // Checked before the push, so the grid never exceeds cellLimit cells and each position
        // fits the 32-bit row index.
        if (static_cast<std::int64_t>(grid.cells.size()) >= cellLimit)
            throw CorvalenError::tooLarge("The sheet " + grid.name + " has more than " + std::to_string(cellLimit) +
                                          " cells; it is too large for this operation. Split it into smaller "
                                          "sheets or files first.");
        grid.cells.push_back(std::move(cell));
        grid.maxRow = std::max(grid.maxRow, grid.cells.back().row());
        grid.maxCol = std::max(grid.maxCol, grid.cells.back().col());
    };
    auto closeRow = [&](std::int64_t row) {
        // A row without cells leaves no entry in the index and does not count toward maxRows.
        if (grid.cells.size() == rowFirstCell) return;
        // A row number not above the last one recorded (5 after 7, or 7 again) marks the index for
        // sorting after the parse.
        if (!grid.rows.empty() && grid.rows.back() >= row) ascending = false;
        grid.rows.push_back(row);
        grid.rowStarts.push_back(static_cast<std::int32_t>(rowFirstCell));
        grid.rowEnds.push_back(static_cast<std::int32_t>(grid.cells.size()));
        ++rowsWithCells;
    };
    auto addMerge = [&](const CellRange& range) { grid.merges.push_back(range); };
    auto addMaster = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
        // A later master with the same si replaces the earlier one.
        grid.sharedMasters.insert_or_assign(std::string(si), SharedMaster{row, col, std::string(text)});
    };

    SheetPartCallbacks callbacks;
    callbacks.rowStart = startRow;
    callbacks.cell = appendCell;
    callbacks.rowEnd = closeRow;
    callbacks.mergeCell = addMerge;
    callbacks.sharedMaster = addMaster;
    try {
        parsePart(workbook, sheet, cancel, callbacks);
    } catch (const CorvalenError& error) {
        // Only the cancellation thrown by startRow's row limit ends the load normally; every other
        // error propagates.
        if (!(grid.truncatedAtRow && error.kind() == CorvalenError::Kind::cancelled)) throw;
    }
    // The reservation is a guess: where it was high, the last 2 MiB page is only partly filled.
    HugePages::discard(grid.cells.data() + grid.cells.size(), (grid.cells.capacity() - grid.cells.size()) * sizeof(Cell));

    if (!ascending) {
        // The map orders slices by row number, and the cells themselves do not move. A duplicated
        // row keeps only its last slice, so the earlier cells of that row stay in `cells` with no
        // index entry.
        std::map<std::int64_t, std::pair<std::int32_t, std::int32_t>> byRow;
        for (std::size_t i = 0; i < grid.rows.size(); ++i)
            byRow.insert_or_assign(grid.rows[i], std::pair{grid.rowStarts[i], grid.rowEnds[i]});
        grid.rows.clear();
        grid.rowStarts.clear();
        grid.rowEnds.clear();
        for (const auto& [row, span] : byRow) {
            grid.rows.push_back(row);
            grid.rowStarts.push_back(span.first);
            grid.rowEnds.push_back(span.second);
        }
    }
    return grid;
}

} // namespace Corvalen
