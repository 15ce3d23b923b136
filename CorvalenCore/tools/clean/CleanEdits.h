#pragma once
// How a Clean plan is written while its sheet streams through the in-place rewriter: the cell
// hook, one edit written into a cell, and the cells the plan creates.
#include "package/Cell.h"
#include "tools/clean/CleanOptions.h"
#include "tools/clean/CleanPlan.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/NumFmt.h"
#include "workbook/StyleMerger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvalen::CleanAnalyzer {

// New cell formats for edits, each (format, number format) pair made once per sheet.
class DerivedFormats {
public:
    explicit DerivedFormats(StyleMerger& merger) : merger_(merger) {}
    std::int64_t withNumFmt(std::int64_t base, std::string_view numFmt);

private:
    StyleMerger& merger_;
    std::vector<std::string> codes_; // the few number formats of a plan
    std::unordered_map<std::uint64_t, std::int64_t> made_; // by base format and code position
};

// Writes one edit into a cell: formula and inline text gone, the new value, the style source for a
// cell in the default format, and the number format through the merger.
void applyEdit(const Edit& edit, Cell& cell, DerivedFormats& formats);
// The same for the edit at a position of a plan's edits, without copying it out.
void applyEdit(const EditMap& edits, EditMap::Index i, Cell& cell, DerivedFormats& formats);

// What the run's cell hook needs of a plan; shared by the hook's copies.
struct CleanHookState {
    EditMap edits;
    // How far the streamed cells have come through the edits in key order: cells arrive row by
    // row, so most lookups only step forward. The key last stepped over, -1 for none.
    std::optional<EditMap::Walk> walk;
    CellKey passed = -1;
    bool reformatDates = false;
    CleanOptions options;
    std::vector<NumFmt::DateKind> dateKinds;
    std::vector<TableRange> tables;
    DerivedFormats formats;

    CleanHookState(bool reformatDates, CleanOptions options, std::vector<NumFmt::DateKind> dateKinds,
                   std::vector<TableRange> tables, StyleMerger& merger)
        : reformatDates(reformatDates), options(std::move(options)), dateKinds(std::move(dateKinds)),
          tables(std::move(tables)), formats(merger) {}
};

// Applies the planned edit of the cell, or gives an existing date the chosen format; keeps every cell.
bool cleanHook(CleanHookState& state, Cell& cell);

// The cells the plan fills where the sheet holds none, by row and then column.
ExtraCells extraCells(const CleanPlan& plan, DerivedFormats& formats);

} // namespace Corvalen::CleanAnalyzer
