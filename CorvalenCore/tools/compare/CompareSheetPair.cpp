/*
 * Walks the row pairs of one sheet pair and compares their cells. Each difference is classified,
 * the pair's counters are bumped, the difference is listed in the result up to the limit, and the
 * cell is marked for highlighting on the second sheet. PairComparer holds references to both
 * grids, the rules, each side's date-format kinds and the outputs. It also tracks the current pair
 * and a row key made only when that pair first differs. Date cells of the first workbook are
 * shifted by dateShift before comparing and shown in the second workbook's date system. run seals
 * the highlights after the last pair.
 */
#include "tools/compare/CompareDriver.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "platform/UnicodeText.h"
#include "text/TextParsing.h"
#include "workbook/A1.h"

namespace Corvalen::CompareDriver {

namespace {

// Cancellation is checked before every 1024th row pair.
constexpr std::size_t comparePollRows = 1'024;

// The state of one sheet pair's comparison.
struct PairComparer {
    const CompareGrid& a;
    const CompareGrid& b;
    const CompareOptions& options;
    const CompareValues::Rules& rules;
    const std::vector<NumFmt::DateKind>& kindsA;
    const std::vector<NumFmt::DateKind>& kindsB;
    bool date1904A;
    bool date1904B;
    double dateShift;
    CompareResult& result;
    SheetComparison& counts;
    CompareHighlights& highlights;

    const RowPair* current = nullptr;
    std::optional<std::string> rowKey; // of the current row pair, made on its first difference

    bool isDate(const CompareCell& cell, const std::vector<NumFmt::DateKind>& kinds) const {
        // A negative or out-of-range style index means "not a date" rather than an out-of-bounds
        // read.
        return cell.plainNumber && cell.style >= 0 && static_cast<std::size_t>(cell.style) < kinds.size() &&
               kinds[static_cast<std::size_t>(cell.style)] == NumFmt::DateKind::date;
    }

    CompareValue valueA(const CompareCell* cell) const {
        if (!cell) return {};
        CompareValue value = a.value(*cell);
        // Only date-formatted numbers are shifted: a date serial s becomes s + dateShift, while
        // other numbers keep their value.
        if (dateShift != 0 && value.kind == CompareValue::Kind::number && isDate(*cell, kindsA))
            value.number += dateShift;
        return value;
    }

    std::string textA(const CompareCell* cell) const {
        if (!cell) return {};
        // This tests the stored form rather than the value's kind. The shifted serial is formatted
        // in the second workbook's date system, and plain number text is used if formatting yields
        // nothing.
        if (dateShift != 0 && cell->store == CompareCell::Store::number && isDate(*cell, kindsA)) {
            const double shifted = cell->number + dateShift;
            if (auto shown = TextParsing::formatSerial(date1904B, false, shifted)) return std::move(*shown);
            return Cell::numberText(shifted);
        }
        return a.text(*cell, kindsA, date1904A);
    }

    std::string textB(const CompareCell* cell) const { return cell ? b.text(*cell, kindsB, date1904B) : std::string(); }

    const std::string& currentKey() {
        // The key is built once per pair, on its first difference, so pairs without differences
        // never pay for it.
        if (!rowKey) {
            if (options.keyColumns.empty()) {
                rowKey.emplace();
            } else if (current->rowA != 0) {
                rowKey = shownRowKey(rowKeyText(a, current->posA, options.keyColumns, rules));
            } else {
                rowKey = shownRowKey(rowKeyText(b, current->posB, options.keyColumns, rules));
            }
        }
        return *rowKey;
    }

    void record(CellDifference difference) {
        // Past the limit, only the flag is set; callers still bump counters and highlights, so
        // totals stay complete.
        if (result.differences.size() >= compareListedDifferenceLimit) {
            result.truncated = true;
            return;
        }
        result.differences.push_back(std::move(difference));
    }

    // The formula text gets a leading "=" only when the cell has a formula.
    static std::string withEquals(std::string_view formula, bool present) {
        return present ? "=" + std::string(formula) : std::string();
    }

    void recordCell(const std::string& sheet, std::int64_t row, std::int64_t col, CellDifference::Kind kind,
                    const CompareCell* cellA, const CompareCell* cellB, std::string oldValue, std::string newValue) {
        CellDifference difference;
        difference.sheet = sheet;
        // For example, column 3 and row 7 give "C7".
        difference.cell = A1::columnLetters(col) + std::to_string(row);
        difference.kind = kind;
        difference.oldValue = std::move(oldValue);
        difference.newValue = std::move(newValue);
        difference.oldFormula = cellA ? withEquals(a.formula(*cellA), cellA->formula != 0) : std::string();
        difference.newFormula = cellB ? withEquals(b.formula(*cellB), cellB->formula != 0) : std::string();
        difference.rowKey = currentKey();
        record(std::move(difference));
    }

    void compareCells(const CompareCell* cellA, const CompareCell* cellB, std::int32_t col) {
        // The common case first: the same number, no formulas to weigh.
        if (cellA && cellB && cellA->store == CompareCell::Store::number && cellB->store == CompareCell::Store::number &&
            cellA->number == cellB->number && dateShift == 0 &&
            (!rules.compareFormulas || (cellA->formula == 0 && cellB->formula == 0)))
            return;
        const CompareValue valueOfA = valueA(cellA);
        const CompareValue valueOfB = cellB ? b.value(*cellB) : CompareValue{};
        std::optional<CellDifference::Kind> kind;
        std::string oldText, newText;
        // Equal values can still count as a difference, but only as a formula change when formulas
        // are compared.
        if (CompareValues::valuesEqual(valueOfA, valueOfB, rules)) {
            if (!rules.compareFormulas) return;
            const std::string_view formulaA = cellA ? a.formula(*cellA) : std::string_view();
            const std::string_view formulaB = cellB ? b.formula(*cellB) : std::string_view();
            if (!CompareValues::formulasDiffer(formulaA, formulaB)) return;
            kind = CellDifference::Kind::formulaChanged;
            oldText = textA(cellA);
            newText = textB(cellB);
        } else {
            oldText = textA(cellA);
            newText = textB(cellB);
            // The order of tests matters. An empty first side means added and an empty second side
            // means removed. Cells showing the same text, such as a number and a text that display
            // alike, are a type change. Anything else is a value change.
            if (valueOfA.kind == CompareValue::Kind::empty) kind = CellDifference::Kind::added;
            else if (valueOfB.kind == CompareValue::Kind::empty) kind = CellDifference::Kind::removed;
            else if (oldText == newText || UnicodeText::sameText(oldText, newText)) kind = CellDifference::Kind::typeChanged;
            else kind = CellDifference::Kind::valueChanged;
        }
        switch (*kind) {
        case CellDifference::Kind::valueChanged: ++counts.valueChanged; break;
        case CellDifference::Kind::formulaChanged: ++counts.formulaChanged; break;
        case CellDifference::Kind::typeChanged: ++counts.typeChanged; break;
        case CellDifference::Kind::added: ++counts.added; break;
        case CellDifference::Kind::removed: ++counts.removed; break;
        }
        // Recorded against the second sheet's name and row number, even for a cell removed from a
        // paired row.
        recordCell(b.name, current->rowB, col, *kind, cellA, cellB, std::move(oldText), std::move(newText));
        // Removed cells are not highlighted, since the second sheet has nothing there to mark.
        if (*kind != CellDifference::Kind::removed) highlights.add(current->rowB, col, *kind);
    }

    void compareRows() {
        const std::span<const CompareCell> rowA =
            current->posA >= 0 ? a.rowCells(static_cast<std::size_t>(current->posA)) : std::span<const CompareCell>();
        const std::span<const CompareCell> rowB =
            current->posB >= 0 ? b.rowCells(static_cast<std::size_t>(current->posB)) : std::span<const CompareCell>();
        // Merges the two rows' cells by column, as pairByPosition merges rows. A column present on
        // one side only is compared with a null cell, which reads as empty.
        std::size_t i = 0, j = 0;
        while (i < rowA.size() || j < rowB.size()) {
            if (j >= rowB.size() || (i < rowA.size() && rowA[i].col < rowB[j].col)) {
                compareCells(&rowA[i], nullptr, rowA[i].col);
                ++i;
            } else if (i >= rowA.size() || rowB[j].col < rowA[i].col) {
                compareCells(nullptr, &rowB[j], rowB[j].col);
                ++j;
            } else {
                compareCells(&rowA[i], &rowB[j], rowA[i].col);
                ++i;
                ++j;
            }
        }
    }

    // A row of the first sheet paired with nothing: each non-empty cell is listed as removed.
    void listRowOnlyInA() {
        // Recorded under the first sheet's name and row number, because the row has no place in
        // the second sheet. Nothing is highlighted, and this path bumps no counters.
        if (current->posA < 0) return;
        for (const CompareCell& cell : a.rowCells(static_cast<std::size_t>(current->posA))) {
            if (cell.store == CompareCell::Store::empty) continue;
            recordCell(a.name, current->rowA, cell.col, CellDifference::Kind::removed, &cell, nullptr,
                       a.text(cell, kindsA, date1904A), {});
        }
    }

    // A row of the second sheet paired with nothing: each non-empty cell is listed and highlighted as added.
    void listRowOnlyInB() {
        if (current->posB < 0) return;
        for (const CompareCell& cell : b.rowCells(static_cast<std::size_t>(current->posB))) {
            if (cell.store == CompareCell::Store::empty) continue;
            recordCell(b.name, current->rowB, cell.col, CellDifference::Kind::added, nullptr, &cell, {},
                       b.text(cell, kindsB, date1904B));
            // Unlike compareCells, this path bumps no counters; the row itself was counted when
            // rows were paired.
            highlights.add(current->rowB, cell.col, CellDifference::Kind::added);
        }
    }

    void run(const std::vector<RowPair>& pairs, const RunControl& control) {
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (k > 0 && k % comparePollRows == 0 && control.isCancelled()) throw CorvalenError::cancelled();
            current = &pairs[k];
            // Each pair starts without a key, so no row key leaks from one pair into the next.
            rowKey.reset();
            // Both row numbers set means cells are compared. That includes one-sided rows from
            // position pairing, whose missing side is an empty row.
            if (current->rowA != 0 && current->rowB != 0) compareRows();
            else if (current->rowA != 0) listRowOnlyInA();
            else listRowOnlyInB();
        }
        // Runs only after the last pair, and is skipped if cancellation throws first.
        highlights.seal();
    }
};

} // namespace

void compareSheetPair(const CompareGrid& a, const CompareGrid& b, const PairSetting& setting,
                      const std::vector<RowPair>& pairs, SheetComparison& counts, CompareResult& result,
                      CompareHighlights& highlights, const RunControl& control) {
    // Built by aggregate initialisation in member order. The last two values start the comparer
    // with no current pair and no row key.
    PairComparer comparer{a,
                          b,
                          setting.options,
                          setting.rules,
                          setting.kindsA,
                          setting.kindsB,
                          setting.date1904A,
                          setting.date1904B,
                          setting.dateShift,
                          result,
                          counts,
                          highlights,
                          nullptr,
                          std::nullopt};
    comparer.run(pairs, control);
}

} // namespace Corvalen::CompareDriver
