#include "tools/compare/CompareDriver.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "platform/Region.h"
#include "platform/UnicodeText.h"
#include "text/TextParsing.h"
#include "workbook/A1.h"
#include "workbook/StyleBook.h"

#include <algorithm>
#include <unordered_map>

namespace Corvalen {

void CompareHighlights::seal() { std::sort(entries_.begin(), entries_.end()); }

std::optional<CellDifference::Kind> CompareHighlights::find(std::int64_t row, std::int64_t col) const {
    if (entries_.empty() || row < 1 || col < 1 || col >= (std::int64_t{1} << 20)) return std::nullopt;
    const std::uint64_t key = static_cast<std::uint64_t>(position(row, col)) << 3;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), key);
    if (found == entries_.end() || (*found >> 3) != (key >> 3)) return std::nullopt;
    return static_cast<CellDifference::Kind>(*found & 7);
}

namespace CompareDriver {

namespace {

constexpr char keySeparator = '\x1F';
constexpr std::size_t comparePollRows = 1'024;
constexpr std::size_t pairingPollRows = 4'096;

std::optional<SheetRef> worksheetNamed(const std::vector<SheetRef>& sheets, const std::string& name) {
    for (const SheetRef& sheet : sheets)
        if (sheet.name == name) return sheet;
    return std::nullopt;
}

// Merges the row lists of both grids: a pair for every row number either holds, up to `lastRow`.
void pairByPosition(const CompareGrid& a, const CompareGrid& b, std::int64_t lastRow, std::vector<RowPair>& out) {
    std::size_t i = 0, j = 0;
    const std::size_t na = a.rows.size(), nb = b.rows.size();
    while (i < na || j < nb) {
        RowPair pair;
        if (j >= nb || (i < na && a.rows[i] < b.rows[j])) {
            if (a.rows[i] > lastRow) break;
            pair = {a.rows[i], a.rows[i], static_cast<std::int32_t>(i), -1};
            ++i;
        } else if (i >= na || b.rows[j] < a.rows[i]) {
            if (b.rows[j] > lastRow) break;
            pair = {b.rows[j], b.rows[j], -1, static_cast<std::int32_t>(j)};
            ++j;
        } else {
            if (a.rows[i] > lastRow) break;
            pair = {a.rows[i], b.rows[j], static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
            ++i;
            ++j;
        }
        out.push_back(pair);
    }
}

std::string keyCellText(const CompareGrid& grid, const CompareCell* cell) {
    if (!cell) return {};
    const CompareValue value = grid.value(*cell);
    switch (value.kind) {
    case CompareValue::Kind::number: return Cell::numberText(value.number);
    case CompareValue::Kind::text:
    case CompareValue::Kind::error: return std::string(value.text);
    case CompareValue::Kind::boolean: return value.boolean ? "TRUE" : "FALSE";
    case CompareValue::Kind::empty: break;
    }
    return {};
}

std::string shownKey(std::string keyText) {
    std::string shown;
    shown.reserve(keyText.size());
    for (char c : keyText) {
        if (c == keySeparator) shown += " | ";
        else shown += c;
    }
    return shown;
}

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
        return cell.plainNumber && cell.style >= 0 && static_cast<std::size_t>(cell.style) < kinds.size() &&
               kinds[static_cast<std::size_t>(cell.style)] == NumFmt::DateKind::date;
    }

    CompareValue valueA(const CompareCell* cell) const {
        if (!cell) return {};
        CompareValue value = a.value(*cell);
        if (dateShift != 0 && value.kind == CompareValue::Kind::number && isDate(*cell, kindsA))
            value.number += dateShift;
        return value;
    }

    std::string textA(const CompareCell* cell) const {
        if (!cell) return {};
        if (dateShift != 0 && cell->store == CompareCell::Store::number && isDate(*cell, kindsA)) {
            const double shifted = cell->number + dateShift;
            if (auto shown = TextParsing::formatSerial(date1904B, false, shifted)) return std::move(*shown);
            return Cell::numberText(shifted);
        }
        return a.text(*cell, kindsA, date1904A);
    }

    std::string textB(const CompareCell* cell) const { return cell ? b.text(*cell, kindsB, date1904B) : std::string(); }

    const std::string& currentKey() {
        if (!rowKey) {
            if (options.keyColumns.empty()) {
                rowKey.emplace();
            } else if (current->rowA != 0) {
                rowKey = shownKey(rowKeyText(a, current->posA, options.keyColumns, rules));
            } else {
                rowKey = shownKey(rowKeyText(b, current->posB, options.keyColumns, rules));
            }
        }
        return *rowKey;
    }

    void record(CellDifference difference) {
        if (result.differences.size() >= compareListedDifferenceLimit) {
            result.truncated = true;
            return;
        }
        result.differences.push_back(std::move(difference));
    }

    static std::string withEquals(std::string_view formula, bool present) {
        return present ? "=" + std::string(formula) : std::string();
    }

    void recordCell(const std::string& sheet, std::int64_t row, std::int64_t col, CellDifference::Kind kind,
                    const CompareCell* cellA, const CompareCell* cellB, std::string oldValue, std::string newValue) {
        CellDifference difference;
        difference.sheet = sheet;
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
        recordCell(b.name, current->rowB, col, *kind, cellA, cellB, std::move(oldText), std::move(newText));
        if (*kind != CellDifference::Kind::removed) highlights.add(current->rowB, col, *kind);
    }

    void compareRows() {
        const std::span<const CompareCell> rowA =
            current->posA >= 0 ? a.rowCells(static_cast<std::size_t>(current->posA)) : std::span<const CompareCell>();
        const std::span<const CompareCell> rowB =
            current->posB >= 0 ? b.rowCells(static_cast<std::size_t>(current->posB)) : std::span<const CompareCell>();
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
            highlights.add(current->rowB, cell.col, CellDifference::Kind::added);
        }
    }

    void run(const std::vector<RowPair>& pairs, const RunControl& control) {
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (k > 0 && k % comparePollRows == 0 && control.isCancelled()) throw CorvalenError::cancelled();
            current = &pairs[k];
            rowKey.reset();
            if (current->rowA != 0 && current->rowB != 0) compareRows();
            else if (current->rowA != 0) listRowOnlyInA();
            else listRowOnlyInB();
        }
        highlights.seal();
    }
};

} // namespace

SheetPairing pairSheets(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options) {
    SheetPairing pairing;
    const std::vector<SheetRef> sheetsA = a.worksheets();
    const std::vector<SheetRef> sheetsB = b.worksheets();
    if (options.pairs) {
        for (const auto& [nameA, nameB] : *options.pairs) {
            const std::optional<SheetRef> first = worksheetNamed(sheetsA, nameA);
            const std::optional<SheetRef> second = worksheetNamed(sheetsB, nameB);
            if (!first || !second)
                throw CorvalenError::invalidOptions("The sheet " + nameA + " or " + nameB + " does not exist.");
            pairing.pairs.emplace_back(*first, *second);
        }
        return pairing;
    }
    std::vector<std::string> keysB;
    keysB.reserve(sheetsB.size());
    for (const SheetRef& sheet : sheetsB) keysB.push_back(UnicodeText::caseInsensitiveKey(sheet.name));
    std::vector<bool> taken(sheetsB.size(), false);
    for (const SheetRef& sheet : sheetsA) {
        const std::string key = UnicodeText::caseInsensitiveKey(sheet.name);
        const auto found = std::find(keysB.begin(), keysB.end(), key);
        if (found == keysB.end()) {
            pairing.onlyInA.push_back(sheet.name);
            continue;
        }
        const auto position = static_cast<std::size_t>(found - keysB.begin());
        taken[position] = true;
        pairing.pairs.emplace_back(sheet, sheetsB[position]);
    }
    for (std::size_t i = 0; i < sheetsB.size(); ++i)
        if (!taken[i]) pairing.onlyInB.push_back(sheetsB[i].name);
    return pairing;
}

std::string rowKeyText(const CompareGrid& grid, std::int32_t rowPosition, const std::vector<std::int64_t>& keyColumns,
                       const CompareValues::Rules& rules) {
    const std::span<const CompareCell> row =
        rowPosition >= 0 ? grid.rowCells(static_cast<std::size_t>(rowPosition)) : std::span<const CompareCell>();
    std::string key;
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        if (k > 0) key += keySeparator;
        key += CompareValues::keyPart(keyCellText(grid, CompareGrid::cellAt(row, keyColumns[k])), rules);
    }
    return key;
}

RowPairing pairRows(const CompareGrid& a, const CompareGrid& b, const CompareOptions& options,
                    const CompareValues::Rules& rules, const RunControl& control) {
    RowPairing pairing;
    if (options.keyColumns.empty()) {
        pairByPosition(a, b, std::numeric_limits<std::int32_t>::max(), pairing.pairs);
        return pairing;
    }
    const std::int64_t headerRows = std::max<std::int64_t>(options.headerRows, 0);
    pairByPosition(a, b, std::min(headerRows, std::max(a.maxRow, b.maxRow)), pairing.pairs);

    // Per key: the second sheet's rows in order (a list threaded through `next`), the next one to
    // pair, and how often the first sheet has shown the key so far.
    struct KeyRows {
        std::int32_t head = -1;
        std::int32_t tail = -1;
        std::int32_t cursor = -1;
        std::int64_t seenInA = 0;
    };
    std::unordered_map<std::string, KeyRows> keys;
    keys.reserve(b.rows.size() + a.rows.size() / 4);
    std::vector<std::int32_t> next(b.rows.size(), -1);
    std::vector<bool> matched(b.rows.size(), false);
    std::size_t polled = 0;
    auto poll = [&] {
        if (++polled % pairingPollRows == 0 && control.isCancelled()) throw CorvalenError::cancelled();
    };
    const auto firstBody = [headerRows](const CompareGrid& grid) {
        return static_cast<std::size_t>(
            std::upper_bound(grid.rows.begin(), grid.rows.end(), headerRows) - grid.rows.begin());
    };
    for (std::size_t j = firstBody(b); j < b.rows.size(); ++j) {
        poll();
        const auto position = static_cast<std::int32_t>(j);
        KeyRows& entry = keys[UnicodeText::textKey(rowKeyText(b, position, options.keyColumns, rules))];
        if (entry.tail < 0) {
            entry.head = entry.cursor = position;
        } else {
            next[static_cast<std::size_t>(entry.tail)] = position;
        }
        entry.tail = position;
    }
    for (std::size_t i = firstBody(a); i < a.rows.size(); ++i) {
        poll();
        const auto position = static_cast<std::int32_t>(i);
        KeyRows& entry = keys[UnicodeText::textKey(rowKeyText(a, position, options.keyColumns, rules))];
        if (entry.seenInA++ > 0) ++pairing.duplicateKeys;
        if (entry.cursor >= 0) {
            const auto partner = static_cast<std::size_t>(entry.cursor);
            pairing.pairs.push_back({a.rows[i], b.rows[partner], position, entry.cursor});
            matched[partner] = true;
            entry.cursor = next[partner];
        } else {
            pairing.pairs.push_back({a.rows[i], 0, position, -1});
            ++pairing.rowsOnlyInA;
        }
    }
    for (std::size_t j = firstBody(b); j < b.rows.size(); ++j) {
        if (matched[j]) continue;
        pairing.pairs.push_back({0, b.rows[j], -1, static_cast<std::int32_t>(j)});
        ++pairing.rowsOnlyInB;
    }
    return pairing;
}

CompareOutcome compareWorkbooks(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options,
                                const RunControl& control, std::optional<std::int64_t> rowLimit) {
    CompareOutcome outcome;
    CompareResult& result = outcome.result;
    result.fileA = a.fileName();
    result.fileB = b.fileName();
    SheetPairing pairing = pairSheets(a, b, options);
    result.onlyInA = std::move(pairing.onlyInA);
    result.onlyInB = std::move(pairing.onlyInB);
    if (pairing.pairs.empty())
        throw CorvalenError::invalidOptions(
            "The two workbooks have no sheet name in common. Choose the sheets to compare.");

    const CompareValues::Rules rules = CompareValues::Rules::of(options);
    auto cancel = [&control] { return control.isCancelled(); };
    const std::vector<NumFmt::DateKind> kindsA = a.styles()->dateKinds(cancel);
    const std::vector<NumFmt::DateKind> kindsB = b.styles()->dateKinds(cancel);
    const double dateShift = a.date1904() == b.date1904() ? 0 : a.date1904() ? 1462 : -1462;
    const std::size_t pairCount = pairing.pairs.size();
    for (std::size_t i = 0; i < pairCount; ++i) {
        const auto& [sheetA, sheetB] = pairing.pairs[i];
        if (control.isCancelled()) throw CorvalenError::cancelled();
        control.progress(static_cast<double>(i) / static_cast<double>(pairCount), sheetA.name);
        const CompareGrid gridA = CompareGrid::load(a, sheetA, cellLimit, rowLimit, cancel);
        const CompareGrid gridB = CompareGrid::load(b, sheetB, cellLimit, rowLimit, cancel);
        if (gridA.truncatedAtRow || gridB.truncatedAtRow) result.sampledRows = rowLimit;

        SheetComparison counts;
        counts.nameA = sheetA.name;
        counts.nameB = sheetB.name;
        RowPairing rows = pairRows(gridA, gridB, options, rules, control);
        counts.rowsOnlyInA = rows.rowsOnlyInA;
        counts.rowsOnlyInB = rows.rowsOnlyInB;
        counts.duplicateKeys = rows.duplicateKeys;
        CompareHighlights highlights;
        PairComparer comparer{gridA, gridB, options, rules, kindsA, kindsB, a.date1904(), b.date1904(),
                              dateShift, result, counts, highlights, nullptr, std::nullopt};
        comparer.run(rows.pairs, control);
        result.sheets.push_back(counts);
        outcome.highlights.push_back(std::move(highlights));
        if (counts.duplicateKeys > 0)
            result.notes.push_back({ReportNote::Severity::warning, result.fileA, sheetA.name,
                                    std::to_string(counts.duplicateKeys) +
                                        " row(s) share a key with an earlier row; duplicates were matched in order."});
    }
    outcome.pairs = std::move(pairing.pairs);

    if (result.sampledRows)
        result.notes.push_back(
            {ReportNote::Severity::info, "Preview", std::nullopt,
             "Based on the first " + Region::groupedInteger(*result.sampledRows) +
                 " rows of each sheet. Rows past that point are not compared here, so with key columns a row can "
                 "show as missing only because it lies beyond the sample; the run compares every row."});
    if (dateShift != 0)
        result.notes.push_back({ReportNote::Severity::warning, result.fileB, std::nullopt,
                                "The two files use different date systems (1900 and 1904). Dates in the first file "
                                "were moved by 1,462 days before comparing, so equal dates show as equal."});
    if (result.truncated)
        result.notes.push_back({ReportNote::Severity::warning, result.fileB, std::nullopt,
                                "More than " + std::to_string(compareListedDifferenceLimit) +
                                    " differences: the list was cut. The highlights in the copy are complete."});
    return outcome;
}

} // namespace CompareDriver

} // namespace Corvalen
