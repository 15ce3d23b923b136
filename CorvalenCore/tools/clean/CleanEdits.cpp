/*
 * Writes a Clean plan into cells as the in-place rewriter streams a sheet. cleanHook is called for
 * each cell: it steps a walk of the plan's edits forward in key order, falls back to a lookup for
 * cells that arrive out of order, and writes a found edit through writeValue. A cell without an
 * edit may get the date format instead. writeValue clears the old content, sets type and value,
 * then takes a style source and a derived number format from DerivedFormats. DerivedFormats asks
 * the style merger once for each pair of base format and number format. extraCells builds, in key
 * order, the cells the plan fills where the sheet had none.
 */
#include "tools/clean/CleanEdits.h"

#include "tools/clean/CleanAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace Corvalen::CleanAnalyzer {

// Finds the number format's position in codes_ by a linear scan and appends it when it is new. The
// cache key packs the base format above bit 16 and the position below it: base 3 with the second
// code gives (3<<16)^1 = 196609. Only a missed key asks the merger for a new cell format.
std::int64_t DerivedFormats::withNumFmt(std::int64_t base, std::string_view numFmt) {
    std::size_t code = 0;
    while (code < codes_.size() && codes_[code] != numFmt) ++code;
    if (code == codes_.size()) codes_.emplace_back(numFmt);
    const std::uint64_t key = (static_cast<std::uint64_t>(base) << 16) ^ code;
    if (const auto found = made_.find(key); found != made_.end()) return found->second;
    const std::int64_t index = merger_.derivedXf(base, numFmt, std::nullopt, false, false);
    made_.emplace(key, index);
    return index;
}

namespace {

void writeValue(Cell& cell, CellValue::Kind kind, double number, std::string_view text,
                std::optional<std::string_view> numFmt, std::optional<std::int64_t> styleFrom,
                DerivedFormats& formats) {
    // A cell with an extension loses its formula, its inline raw text and its new string, so none
    // of them stays beside the new value. Without an extension, an inline-string cell still drops
    // its raw text.
    if (cell.ext) {
        cell.setFormula(std::nullopt);
        cell.setInlineRaw(std::nullopt);
        cell.setNewString(std::nullopt);
    } else if (cell.tcode == Cell::typeInlineString) {
        cell.setInlineRaw(std::nullopt);
    }
    switch (kind) {
    case CellValue::Kind::number: {
        Cell::NumberTextBuffer buffer;
        // An empty type attribute marks a plain number.
        cell.setTypeAttribute("");
        cell.v = Cell::writeNumberText(number, buffer);
        break;
    }
    case CellValue::Kind::string:
        // A plain inline text, which the rewriter stores in the shared strings as it writes the
        // cell (as it would a new string), without an extension to allocate per cell.
        cell.tcode = Cell::typeInlineString;
        cell.v = text;
        break;
    case CellValue::Kind::boolean:
        cell.setTypeAttribute("b");
        // Any nonzero number counts as true. applyEdit passes a true boolean as 1.
        cell.v = number != 0 ? "1" : "0";
        break;
    case CellValue::Kind::error:
        cell.setTypeAttribute("e");
        cell.v = text;
        break;
    case CellValue::Kind::empty:
        cell.setTypeAttribute("");
        cell.v = std::nullopt;
        break;
    }
    // The style source is taken only by a cell still in the default format 0. The number format is
    // derived afterwards, so it is built on that borrowed style.
    if (styleFrom && cell.styleS == 0) cell.styleS = static_cast<std::int32_t>(*styleFrom);
    if (numFmt) cell.styleS = static_cast<std::int32_t>(formats.withNumFmt(cell.styleS, *numFmt));
}

} // namespace

void applyEdit(const Edit& edit, Cell& cell, DerivedFormats& formats) {
    const CellValue& v = edit.value;
    // A boolean travels as 1 or 0 in the number argument, which is where writeValue reads it.
    // Other kinds pass numberValue unchanged.
    const double number = v.kind() == CellValue::Kind::boolean ? (v.boolValue() ? 1 : 0) : v.numberValue();
    writeValue(cell, v.kind(), number, v.textValue(),
               edit.numFmt ? std::optional<std::string_view>(*edit.numFmt) : std::nullopt, edit.styleFrom, formats);
}

// Reads the edit through a view at its index and never builds an Edit.
void applyEdit(const EditMap& edits, EditMap::Index i, Cell& cell, DerivedFormats& formats) {
    const EditMap::ValueView v = edits.viewAt(i);
    writeValue(cell, v.kind, v.number, v.text, edits.numFmtAt(i), edits.styleFromAt(i),
               formats);
}

namespace {

// The number a plain number cell holds, if it holds one.
std::optional<double> numberOf(const Cell& cell) {
    // Only untyped or number-typed cells get past this test, so an empty list stands in for the
    // shared strings.
    if (cell.tcode != Cell::typeNone && cell.tcode != Cell::typeNumber) return std::nullopt;
    static const SharedStringList noStrings;
    const CellValue value = cell.value(noStrings);
    if (value.kind() != CellValue::Kind::number) return std::nullopt;
    return value.numberValue();
}

} // namespace

bool cleanHook(CleanHookState& state, Cell& cell) {
    // With no edits the walk is never built, and every cell goes straight to the date step.
    if (!state.edits.empty()) {
        const CellKey key = cellKey(cell.row(), cell.col());
        // The walk is made on the first cell, after finish() on the edit map.
        if (!state.walk) {
            state.edits.finish();
            state.walk = state.edits.walk();
        }
        EditMap::Walk& walk = *state.walk;
        std::optional<EditMap::Index> found;
        // A key at or behind the last key stepped over means the cell came out of order, so the
        // walk cannot reach it and a lookup is used. Otherwise the walk skips the edits of earlier
        // cells. For example, with passed at (2,5), a cell at (2,3) is looked up and a cell at
        // (3,1) walks forward.
        if (state.passed >= key) {
            found = state.edits.find(key); // a cell out of order
        } else {
            while (walk.valid() && walk.key() < key) {
                state.passed = walk.key();
                walk.advance();
            }
            if (walk.valid() && walk.key() == key) {
                found = walk.index();
                state.passed = key;
                walk.advance();
            }
        }
        if (found) {
            applyEdit(state.edits, *found, cell, state.formats);
            return true;
        }
    }
    // The date step runs only when asked, never on a formula, only for a format index inside
    // dateKinds that marks a date, and never in header rows or table header or label cells. Every
    // early return keeps the cell as it is.
    if (!state.reformatDates || cell.formula()) return true;
    if (cell.styleS < 0 || static_cast<std::size_t>(cell.styleS) >= state.dateKinds.size()) return true;
    if (state.dateKinds[static_cast<std::size_t>(cell.styleS)] != NumFmt::DateKind::date) return true;
    if (cell.row() <= state.options.headerRows || isTableHeaderOrLabel(cell.row(), cell.col(), state.tables))
        return true;
    const std::optional<double> x = numberOf(cell);
    if (!x) return true;
    // A whole serial number gets the date format alone. A fraction carries a time of day, so
    // 45000.5 gets dateFormat plus " hh:mm:ss".
    if (std::floor(*x) == *x) {
        writeValue(cell, CellValue::Kind::number, *x, {}, state.options.dateFormat, std::nullopt, state.formats);
    } else {
        const std::string withTime = state.options.dateFormat + " hh:mm:ss";
        writeValue(cell, CellValue::Kind::number, *x, {}, withTime, std::nullopt, state.formats);
    }
    return true;
}

ExtraCells extraCells(const CleanPlan& plan, DerivedFormats& formats) {
    // In key order every cell goes at the end.
    std::vector<CellKey> keys(plan.missing.begin(), plan.missing.end());
    // Sorting and removing repeats gives each missing key once, in row-then-column order. A key
    // whose edit is not found is skipped.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ExtraCells cells;
    cells.reserve(keys.size());
    for (const CellKey key : keys) {
        const auto i = plan.edits.find(key);
        if (!i) continue;
        Cell cell(static_cast<std::int32_t>(keyRow(key)), static_cast<std::int32_t>(keyColumn(key)));
        // The new cell starts in its style source's format, or 0, before the edit is applied.
        cell.styleS = static_cast<std::int32_t>(plan.edits.styleFromAt(*i).value_or(0));
        applyEdit(plan.edits, *i, cell, formats);
        cells.add(keyRow(key), keyColumn(key), std::move(cell));
    }
    return cells;
}

} // namespace Corvalen::CleanAnalyzer
