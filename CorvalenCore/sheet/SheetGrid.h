#pragma once

#include "package/FunctionRef.h"
#include "workbook/A1.h"
#include "package/Cell.h"
#include "package/CellValue.h"
#include "sheet/SharedMaster.h"
#include "sheet/SheetPartReader.h"
#include "workbook/NumFmt.h"
#include "workbook/SharedStrings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace Corvalen {

class SourceWorkbook;
struct SheetRef;

// A whole worksheet in memory, for the tools that need random access: every cell in document
// order in one flat array, the rows that hold cells with the slice of cells each owns (sorted by
// row number), the merged ranges, the hidden rows and the workbook's shared strings. Shared
// formulas are expanded while reading, so every cell carries its own formula text.
struct SheetGrid {
    using CancelTest = FunctionRef<bool()>;

    // Cells reserved up front at most, whatever the sheet declares.
    static constexpr std::int64_t maxReservedCells = 12'000'000;
    // The fewest bytes of XML a cell can take ("<c/>"): a part cannot hold more cells than this
    // allows, so no declared dimension reserves more.
    static constexpr std::int64_t minCellBytes = 4;
    // The bytes of XML a cell takes about, with its r attribute and a short value: a whole sheet
    // read without a declared dimension reserves for its part's size over this. The memory is only
    // claimed, not touched, where the guess is high; where it is low the array grows as before.
    static constexpr std::int64_t usualCellBytes = 24;

    std::string name;
    std::vector<Cell> cells;
    std::vector<std::int64_t> rows;
    std::vector<std::int32_t> rowStarts;
    std::vector<std::int32_t> rowEnds;
    std::vector<CellRange> merges;
    std::int64_t maxRow = 0;
    std::int64_t maxCol = 0;
    std::shared_ptr<const SharedStringList> sst; // the workbook's one table, shared by its grids
    std::set<std::int64_t> hiddenRows;
    std::optional<std::int64_t> truncatedAtRow;
    SharedMasters sharedMasters; // the shared-formula masters read, by si (the later of two wins)

    // Reads the whole sheet. With unlimitedRows false, stops before the row that would be the
    // (maxRows + 1)th with cells and names it in truncatedAtRow. Throws tooLarge past maxCells,
    // corrupt for damaged XML, cancelled, and the errors of the part and shared-string readers.
    static SheetGrid load(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t maxCells,
                          std::int64_t maxRows, bool unlimitedRows, CancelTest cancel = {});

    // Streams the sheet's part through the callbacks, fast cell path on.
    static void parsePart(const SourceWorkbook& workbook, const SheetRef& sheet, CancelTest cancel,
                          const SheetPartCallbacks& callbacks);

    // The position of the row in `rows`.
    std::optional<std::size_t> rowIndex(std::int64_t row) const;
    const Cell* cell(std::int64_t row, std::int64_t col) const;
    std::span<const Cell> cellsInRow(std::int64_t row) const;
    CellValue value(std::int64_t row, std::int64_t col) const;
    CellValue valueOfCell(const Cell& cell) const;
    // The text the compare tool shows: dates, times and durations by the cell format's date kind.
    std::string text(const Cell& cell, std::span<const NumFmt::DateKind> dateKinds, bool date1904) const;

    // The cells to reserve for a sheet declaring `dimension` in a part of `partBytes` bytes
    // (0 when nothing should be reserved).
    static std::int64_t reservation(const std::optional<CellRange>& dimension, std::int64_t partBytes,
                                    std::int64_t maxCells, std::int64_t maxRows, bool unlimitedRows);
};

} // namespace Corvalen
