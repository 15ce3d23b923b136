#include "tools/clean/CleanEdits.h"

#include "tools/clean/CleanAnalyzer.h"

#include <cmath>

namespace Corvalen::CleanAnalyzer {

std::int64_t DerivedFormats::withNumFmt(std::int64_t base, const std::string& numFmt) {
    auto key = std::make_pair(base, numFmt);
    if (const auto found = made_.find(key); found != made_.end()) return found->second;
    const std::int64_t index = merger_.derivedXf(base, numFmt, std::nullopt, false, false);
    made_.emplace(std::move(key), index);
    return index;
}

void applyEdit(const Edit& edit, Cell& cell, DerivedFormats& formats) {
    cell.setFormula(std::nullopt);
    cell.setInlineRaw(std::nullopt);
    cell.setNewString(std::nullopt);
    const CellValue& value = edit.value;
    switch (value.kind()) {
    case CellValue::Kind::number:
        cell.setTypeAttribute("");
        cell.v = Cell::numberText(value.numberValue());
        break;
    case CellValue::Kind::string:
        cell.setNewString(value.textValue());
        cell.setTypeAttribute("s");
        cell.v = std::nullopt;
        break;
    case CellValue::Kind::boolean:
        cell.setTypeAttribute("b");
        cell.v = value.boolValue() ? "1" : "0";
        break;
    case CellValue::Kind::error:
        cell.setTypeAttribute("e");
        cell.v = value.textValue();
        break;
    case CellValue::Kind::empty:
        cell.setTypeAttribute("");
        cell.v = std::nullopt;
        break;
    }
    if (edit.styleFrom && cell.styleS == 0) cell.styleS = static_cast<std::int32_t>(*edit.styleFrom);
    if (edit.numFmt) cell.styleS = static_cast<std::int32_t>(formats.withNumFmt(cell.styleS, *edit.numFmt));
}

namespace {

// The number a plain number cell holds, if it holds one.
std::optional<double> numberOf(const Cell& cell) {
    if (cell.tcode != Cell::typeNone && cell.tcode != Cell::typeNumber) return std::nullopt;
    static const SharedStringList noStrings;
    const CellValue value = cell.value(noStrings);
    if (value.kind() != CellValue::Kind::number) return std::nullopt;
    return value.numberValue();
}

} // namespace

bool cleanHook(CleanHookState& state, Cell& cell) {
    if (!state.edits.empty())
        if (const auto found = state.edits.find(cellKey(cell.row(), cell.col())); found != state.edits.end()) {
            applyEdit(found->second, cell, state.formats);
            return true;
        }
    if (!state.reformatDates || cell.formula()) return true;
    if (cell.styleS < 0 || static_cast<std::size_t>(cell.styleS) >= state.dateKinds.size()) return true;
    if (state.dateKinds[static_cast<std::size_t>(cell.styleS)] != NumFmt::DateKind::date) return true;
    if (cell.row() <= state.options.headerRows || isTableHeaderOrLabel(cell.row(), cell.col(), state.tables))
        return true;
    const std::optional<double> x = numberOf(cell);
    if (!x) return true;
    const bool whole = std::floor(*x) == *x;
    applyEdit(Edit{CellValue::number(*x),
                   whole ? state.options.dateFormat : state.options.dateFormat + " hh:mm:ss", std::nullopt},
              cell, state.formats);
    return true;
}

std::map<std::int64_t, std::map<std::int64_t, Cell>> extraCells(const CleanPlan& plan, DerivedFormats& formats) {
    std::map<std::int64_t, std::map<std::int64_t, Cell>> cells;
    for (const CellKey key : plan.missing) {
        const auto found = plan.edits.find(key);
        if (found == plan.edits.end()) continue;
        Cell cell(static_cast<std::int32_t>(keyRow(key)), static_cast<std::int32_t>(keyColumn(key)));
        cell.styleS = static_cast<std::int32_t>(found->second.styleFrom.value_or(0));
        applyEdit(found->second, cell, formats);
        cells[keyRow(key)].emplace(keyColumn(key), std::move(cell));
    }
    return cells;
}

} // namespace Corvalen::CleanAnalyzer
