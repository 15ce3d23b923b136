#pragma once
// The comparison behind Compare's preview and run: pairs the sheets of two workbooks, reads each
// pair whole, pairs its rows by position or by key columns and compares the paired rows cell by
// cell. Writes nothing.
#include "tools/compare/CompareGrid.h"
#include "tools/compare/CompareOptions.h"
#include "tools/compare/CompareValues.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen {

// The highlighted cells of one compared second sheet, each with its kind; removed cells have none.
class CompareHighlights {
public:
    // A cell position: the row shifted left by 20 bits, OR the column.
    static std::int64_t position(std::int64_t row, std::int64_t col) { return (row << 20) | col; }

    void add(std::int64_t row, std::int64_t col, CellDifference::Kind kind) {
        entries_.push_back(static_cast<std::uint64_t>(position(row, col)) << 3 | static_cast<std::uint64_t>(kind));
    }
    // Sorts the entries once all are added.
    void seal();
    std::optional<CellDifference::Kind> find(std::int64_t row, std::int64_t col) const;
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::uint64_t> entries_; // position << 3 | kind
};

using SheetPair = std::pair<SheetRef, SheetRef>;

struct CompareOutcome {
    CompareResult result;
    // One per compared pair, in pair order: a second sheet compared twice is copied twice, each
    // copy with its own pair's highlights.
    std::vector<CompareHighlights> highlights;
    std::vector<SheetPair> pairs;
};

namespace CompareDriver {

inline constexpr std::int64_t cellLimit = 10'000'000;

// The sheet pairs and the worksheets paired with nothing (only when pairing by name).
struct SheetPairing {
    std::vector<SheetPair> pairs;
    std::vector<std::string> onlyInA;
    std::vector<std::string> onlyInB;
};
SheetPairing pairSheets(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options);

// Two paired rows by number (0: no row on that side) and by position in their grids' `rows`
// (-1: the grid holds no cells in that row).
struct RowPair {
    std::int32_t rowA = 0;
    std::int32_t rowB = 0;
    std::int32_t posA = -1;
    std::int32_t posB = -1;
    friend bool operator==(const RowPair&, const RowPair&) = default;
};
struct RowPairing {
    std::vector<RowPair> pairs;
    std::int64_t rowsOnlyInA = 0;
    std::int64_t rowsOnlyInB = 0;
    std::int64_t duplicateKeys = 0;
};
// Only rows holding cells on either side take part: a row empty on both sides has nothing to
// compare.
RowPairing pairRows(const CompareGrid& a, const CompareGrid& b, const CompareOptions& options,
                    const CompareValues::Rules& rules, const RunControl& control);

// The texts of the row's key cells under the options, joined by U+001F.
std::string rowKeyText(const CompareGrid& grid, std::int32_t rowPosition, const std::vector<std::int64_t>& keyColumns,
                       const CompareValues::Rules& rules);
// A key text as a user sees it, " | " between its parts.
std::string shownRowKey(std::string_view keyText);

// What the comparison of one sheet pair reads besides its grids.
struct PairSetting {
    const CompareOptions& options;
    const CompareValues::Rules& rules;
    const std::vector<NumFmt::DateKind>& kindsA;
    const std::vector<NumFmt::DateKind>& kindsB;
    bool date1904A = false;
    bool date1904B = false;
    double dateShift = 0; // days added to the first sheet's dates
};
// Compares the paired rows cell by cell: counts into `counts`, lists into `result` up to its
// limit, and highlights every difference of the second sheet but removed ones.
void compareSheetPair(const CompareGrid& a, const CompareGrid& b, const PairSetting& setting,
                      const std::vector<RowPair>& pairs, SheetComparison& counts, CompareResult& result,
                      CompareHighlights& highlights, const RunControl& control);

CompareOutcome compareWorkbooks(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options,
                                const RunControl& control, std::optional<std::int64_t> rowLimit);

} // namespace CompareDriver

} // namespace Corvalen
