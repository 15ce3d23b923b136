// engine-probe grid FILE SHEET [MAXROWS]: every cell of a sheet loaded whole, in row order, with
// its display text. Without MAXROWS every row is read.
#include "probe/Probe.h"

#include "workbook/A1.h"
#include "sheet/SheetGrid.h"
#include "workbook/SourceWorkbook.h"

#include <charconv>

namespace Corvalen::Probe {

namespace {

// An explicit type attribute other than "n" is reported as is. Otherwise the cell is "empty" when
// its value is empty, else "n".
std::string typeName(const SheetGrid& grid, const Cell& cell) {
    const std::string_view type = cell.typeAttribute();
    if (!type.empty() && type != "n") return std::string(type);
    return grid.valueOfCell(cell).isEmpty() ? "empty" : "n";
}

nlohmann::json grid(const Args& args) {
    if (args.size() < 2 || args.size() > 3) throw UsageError("usage: grid FILE SHEET [MAXROWS]");
    std::int64_t maxRows = 0;
    if (args.size() == 3) {
        const std::string& text = args[2];
        // from_chars must consume the whole text and the value must not be negative, so "12x" and
        // "-3" are both refused.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), maxRows);
        if (ec != std::errc() || end != text.data() + text.size() || maxRows < 0)
            throw UsageError("MAXROWS must be a whole number");
    }
    const std::shared_ptr<SourceWorkbook> wb = SourceWorkbook::open(args[0]);
    const std::optional<SheetRef> sheet = wb->sheetNamed(args[1]);
    if (!sheet) throw UsageError("no sheet named " + args[1]);
    // The last argument is true exactly when MAXROWS was not given; maxRows is then 0.
    const SheetGrid loaded = SheetGrid::load(*wb, *sheet, 10'000'000, maxRows, args.size() < 3);
    std::vector<NumFmt::DateKind> kinds;
    // With no styles, kinds stays empty for text formatting.
    if (wb->styles()) kinds = wb->styles()->dateKinds();

    nlohmann::json cells = nlohmann::json::array();
    for (std::size_t i = 0; i < loaded.rows.size(); ++i) {
        // rowStarts[i] and rowEnds[i] give the half-open range of cells in row i.
        for (std::int32_t k = loaded.rowStarts[i]; k < loaded.rowEnds[i]; ++k) {
            const Cell& cell = loaded.cells[static_cast<std::size_t>(k)];
            nlohmann::json item = {{"ref", CellAddr{loaded.rows[i], cell.col()}.description()},
                                   {"type", typeName(loaded, cell)},
                                   {"value", loaded.text(cell, kinds, wb->date1904())}};
            if (const CellFormula* f = cell.formula()) item["formula"] = f->text;
            cells.push_back(std::move(item));
        }
    }
    nlohmann::json out = {{"cells", cells}};
    // truncatedAtRow appears in the output only when the load reports one.
    if (loaded.truncatedAtRow) out["truncatedAtRow"] = *loaded.truncatedAtRow;
    return out;
}

const Registrar gridCommand("grid", "FILE SHEET [MAXROWS]", &grid);

} // namespace

} // namespace Corvalen::Probe
