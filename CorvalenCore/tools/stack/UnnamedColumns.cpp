#include "tools/stack/UnnamedColumns.h"

#include "package/XMLPushParser.h"
#include "sheet/SheetPartReader.h"
#include "workbook/A1.h"

#include <vector>

namespace Corvalen {

namespace {

// Ends the scan at the row limit; never leaves this file.
struct Done {};

} // namespace

std::vector<std::int64_t> nameUnnamedColumns(HeaderInfo& header, const SourceWorkbook& workbook, const SheetRef& sheet,
                                             FunctionRef<bool()> isCancelled, std::optional<std::int64_t> maxRows,
                                             SheetScanFacts* facts) {
    const SharedStringList& sst = workbook.sharedStrings();
    // Per column: already named by the header, or seen holding data. Only the other columns'
    // cells are looked at, so a long sheet costs one table lookup per cell.
    std::vector<char> known(static_cast<std::size_t>(A1::maxColumns) + 1, 0);
    std::vector<char> hasData(known.size(), 0);
    for (const auto& [column, text] : header.cells)
        if (column >= 1 && column <= A1::maxColumns) known[static_cast<std::size_t>(column)] = 1;

    bool shared = false;
    auto rowStart = [&](std::int64_t row, bool) {
        if (maxRows && row > header.row + *maxRows) throw Done{};
        // The header row itself is read only for its shared formulas.
        return row > header.row || (facts && row == header.row);
    };
    auto cell = [&](Cell& c) {
        if (facts && !shared) {
            const CellFormula* formula = c.formula();
            shared = formula && formula->type && *formula->type == "shared";
        }
        if (c.row() <= header.row) return;
        const std::int64_t column = c.col();
        if (column < 1 || column > A1::maxColumns) return;
        const auto slot = static_cast<std::size_t>(column);
        if (known[slot]) return;
        if (c.formula() || !c.value(sst).isEmpty()) {
            known[slot] = 1;
            hasData[slot] = 1;
        }
    };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cell = cell;
    SheetPartReader reader(callbacks);
    XMLPushParser parser(workbook.package().partLabel(sheet.part), reader);
    parser.fastCells = true;
    parser.skipSignal = &reader.skipSignal;
    bool whole = true;
    try {
        workbook.package().parsePart(sheet.part, isCancelled, parser);
        parser.finish();
    } catch (const Done&) {
        whole = false;
    }

    if (facts) *facts = {shared, whole};
    std::vector<std::int64_t> named;
    for (std::size_t column = 1; column < hasData.size(); ++column) {
        if (!hasData[column]) continue;
        const auto number = static_cast<std::int64_t>(column);
        header.cells[number] = "Column " + A1::columnLetters(number);
        named.push_back(number);
    }
    return named;
}

} // namespace Corvalen
