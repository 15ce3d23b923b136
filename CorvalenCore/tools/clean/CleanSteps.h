#pragma once
// The working state of one Clean analysis and its steps, shared by the files that hold them.
#include "tools/clean/CleanAnalyzer.h"
#include "workbook/A1.h"
#include "workbook/NumFmt.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace Corvalen::CleanAnalyzer {

// The number of a number cell written plainly (digits, an optional minus sign and decimals), as
// the cell's own reading gives it, without its general reader; absent for anything else.
std::optional<double> plainNumber(const Cell& cell);

struct AnalysisState {
    const SheetGrid& grid;
    const SourceWorkbook& workbook;
    const std::string& file;
    const CleanOptions& options;
    const std::vector<TableRange>& tables;
    std::size_t sampleLimit;
    CancelTest isCancelled;

    AnalysisState(const SheetGrid& grid, const SourceWorkbook& workbook, const std::string& file,
                  const CleanOptions& options, const std::vector<TableRange>& tables, std::size_t sampleLimit,
                  CancelTest isCancelled)
        : grid(grid), workbook(workbook), file(file), options(options), tables(tables), sampleLimit(sampleLimit),
          isCancelled(isCancelled) {}

    CleanPlan plan;
    std::int64_t steps = 1;
    std::int64_t leftAloneTableCells = 0;
    std::int64_t richNotTrimmed = 0;
    std::int64_t currencyValues = 0;
    std::int64_t longDigitCodes = 0;
    std::unordered_map<std::int64_t, bool> textFormatCache;
    std::vector<CellRange> repeatedMerges; // merged ranges whose value the merge step repeated
    bool emptyRowsRemoved = false;
    std::vector<NumFmt::DateKind> dateKinds;

    void poll() { pollCancel(steps, isCancelled); }
    void count(const std::string& key, std::int64_t n = 1) { plan.counts[key] += n; }
    // Whether a sample would still be kept; callers ask before they make its texts.
    bool sampling() const { return plan.samples.size() < sampleLimit; }
    void sample(std::string cell, std::string kind, std::string before, std::string after) {
        if (sampling())
            plan.samples.push_back(CleanChange{file, grid.name, std::move(cell), std::move(kind), std::move(before),
                                               std::move(after)});
    }
    void note(NoteSeverity severity, std::string message) {
        plan.notes.push_back(ReportNote{severity, file, grid.name, std::move(message)});
    }
    bool leftAlone(const Cell& cell) const { return isLeftAlone(cell.row(), cell.col(), options, tables); }
    // The slots of a table with a byte per shared string, which pays only when the sheet repeats
    // its strings: 0 for a small sheet of a large table, whose texts are read at each visit.
    std::size_t sharedStringSlots() const {
        const std::size_t strings = grid.sst ? grid.sst->size() : 0;
        return grid.cells.size() >= strings / 4 ? strings : 0;
    }
    // The current value of a grid cell as its kind and, for a text, a view of it: the planned
    // edit's, else the cell's own. Shared strings are viewed in place; other texts are made in
    // `scratch`, which the view then points into.
    struct View {
        CellValue::Kind kind = CellValue::Kind::empty;
        std::string_view text;
        double number = 0;
        bool edited = false; // the text lives among the edits, which a new edit may move
        // The cell's own shared string, unedited, that the text is (the text depends on it alone),
        // else noShared. A plain word: the view is made for every cell, and kept in registers.
        static constexpr std::uint32_t noShared = UINT32_MAX;
        std::uint32_t shared = noShared;
        bool isShared() const { return shared != noShared; }
    };
    [[gnu::always_inline]] View currentView(const Cell& cell, CellValue& scratch) const {
        if (!plan.edits.empty())
            if (const auto v = plan.edits.viewOf(cell)) return View{v->kind, v->text, v->number, true};
        return ownView(cell, scratch);
    }
    // The same for the grid's cell at `place`, for the steps that walk the grid in order.
    [[gnu::always_inline]] View currentViewAt(std::size_t place, CellValue& scratch) const {
        const Cell& cell = grid.cells[place];
        EditMap::ValueView v;
        if (!plan.edits.empty() && plan.edits.viewOf(cell, place, v)) return View{v.kind, v.text, v.number, true};
        return ownView(cell, scratch);
    }
    [[gnu::always_inline]] View ownView(const Cell& cell, CellValue& scratch) const {
        if (cell.tcode == Cell::typeShared && !(cell.ext && cell.ext->newString) && grid.sst) {
            // Taken out of its optional at once: held as one, it is passed through memory at every cell.
            const std::size_t index = cell.sharedStringIndex(grid.sst->size()).value_or(SIZE_MAX);
            if (index == SIZE_MAX) return View{};
            View view{CellValue::Kind::string, (*grid.sst)[index].plain, 0};
            if (index < UINT32_MAX) view.shared = static_cast<std::uint32_t>(index);
            return view;
        }
        if (const auto number = plainNumber(cell)) return View{CellValue::Kind::number, {}, *number};
        scratch = grid.valueOfCell(cell);
        const double number = scratch.kind() == CellValue::Kind::boolean ? (scratch.boolValue() ? 1 : 0)
                                                                          : scratch.numberValue();
        return View{scratch.kind(), scratch.textValue(), number};
    }
    // The current value of a grid cell: its planned edit's value, else its own.
    CellValue current(const Cell& cell) const {
        if (const auto i = plan.edits.find(cell)) return plan.edits.valueAt(*i);
        return grid.valueOfCell(cell);
    }
};

// The cells of the grid's row at `index` in its rows, and the cell of a column among them: the steps
// that walk the rows in order find cells without searching the rows.
inline std::span<const Cell> cellsAtRowIndex(const SheetGrid& grid, std::size_t index) {
    return std::span<const Cell>(grid.cells).subspan(static_cast<std::size_t>(grid.rowStarts[index]),
                                                    static_cast<std::size_t>(grid.rowEnds[index] - grid.rowStarts[index]));
}
inline const Cell* cellInRow(std::span<const Cell> cells, std::int64_t col) {
    const auto found = std::lower_bound(cells.begin(), cells.end(), col,
                                        [](const Cell& c, std::int64_t column) { return c.col() < column; });
    return found == cells.end() || found->col() != col ? nullptr : &*found;
}

inline std::string address(std::int64_t row, std::int64_t col) { return CellAddr{row, col}.description(); }

void spacesStep(AnalysisState& s);
void numbersStep(AnalysisState& s);
void datesStep(AnalysisState& s);
void mergesStep(AnalysisState& s);
void fillDownStep(AnalysisState& s);
void rowsAndColumnsStep(AnalysisState& s);
void countUnfilledMergeCells(AnalysisState& s);
void endNotes(AnalysisState& s);

} // namespace Corvalen::CleanAnalyzer
