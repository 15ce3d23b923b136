/*
 * Streams a worksheet part once and collects its shared-formula masters by si, keeping nothing
 * else. Start, text and end events are tracked by nesting depth to find row and cell elements.
 * While a cell element is open, all its events go to a CellBuilder, and the finished cell is
 * checked as a possible master. Cells can also arrive whole as cell events, which need no builder.
 * The current row and next column carry across events, so a cell written without a position takes
 * the next column or the current row.
 */
#include "sheet/SharedFormulaScan.h"

#include "package/XMLEscaping.h"
#include "sheet/CellBuilder.h"
#include "workbook/A1.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleText.h"

#include <memory>

namespace Corvalen::SharedFormulaScan {

namespace {

// Follows rows and cells through the whole part and keeps only the masters.
struct Scanner {
    SharedMasters masters;
    // Nesting depth of open elements with the root at 1, so row elements sit at 3 and cells at 4.
    std::int64_t depth = 0;
    // Current row number, and the column that a cell without its own position takes.
    std::int64_t row = 0;
    std::int64_t nextCol = 1;
    // Present only while a cell element is open; it receives every event until it reports the cell
    // finished.
    std::unique_ptr<CellBuilder> builder;

    // A master whose cell or row lies outside the sheet is dropped with them.
    void record(const Cell& cell, std::int64_t at, std::int64_t col) {
        const CellFormula* f = cell.formula();
        // Only a cell marked shared, with an si and non-empty text, counts as a master.
        if (!f || !f->type || *f->type != "shared" || !f->si || f->text.empty()) return;
        // The enclosing row (checked with column 1) and the cell's own position must both lie in
        // the grid.
        if (!A1::isInGrid(row, 1) || !A1::isInGrid(at, col)) return;
        // A later master with the same si replaces the earlier one.
        masters.insert_or_assign(*f->si, SharedMaster{at, col, f->text});
    }

    void operator()(const XEvent& event) {
        switch (event.kind) {
        case XEvent::Kind::start: {
            ++depth;
            // Starts nested inside an open cell belong to the builder, not to the row and cell
            // checks.
            if (builder) {
                builder->feed(event);
                break;
            }
            const std::string_view local = XML::localName(event.name);
            if (depth == 3 && local == "row") {
                std::optional<std::int64_t> r;
                for (const XAttr& a : event.attrs)
                    if (a.name == "r") r = StyleText::parseInteger(a.value);
                // A row with no parsable r takes the next number, so r 5 followed by a row without
                // r gives 5 and then 6; each row restarts columns at 1.
                row = r ? *r : row + 1;
                nextCol = 1;
            } else if (depth == 4 && local == "c") {
                builder = std::make_unique<CellBuilder>(event.attrs, row, nextCol);
            }
            break;
        }
        case XEvent::Kind::end:
            --depth;
            // feed returns true on the end that closes the cell; the cell and its outsideGrid flag
            // are taken out before the builder is released.
            if (builder && builder->feed(event)) {
                const Cell cell = std::move(builder->cell);
                const bool outsideGrid = builder->outsideGrid;
                builder.reset();
                // A following cell without a position comes next, so a cell at column 3 sends the
                // next one to 4.
                nextCol = cell.col() + 1;
                if (!outsideGrid) record(cell, cell.row(), cell.col());
            }
            break;
        case XEvent::Kind::text:
            if (builder) builder->feed(event);
            break;
        case XEvent::Kind::other: break;
        case XEvent::Kind::cell: {
            if (!event.cell) break;
            const Cell& cell = *event.cell;
            // With colS 0 the cell takes nextCol, and with colS or rowS 0 it takes the current
            // row.
            const std::int64_t col = cell.colS == 0 ? nextCol : cell.col();
            const std::int64_t at = cell.colS == 0 || cell.rowS == 0 ? row : cell.row();
            nextCol = col + 1;
            record(cell, at, col);
            break;
        }
        }
    }
};

} // namespace

SharedMasters scan(const SourceWorkbook& workbook, std::string_view partPath, OPCPackage::CancelTest cancel) {
    Scanner scanner;
    // Every event of the part passes through the scanner's operator(), so the masters are complete
    // only after this returns.
    workbook.package().parsePartEvents(partPath, true, nullptr, cancel, XMLPushParser::Handler(scanner));
    return std::move(scanner.masters);
}

} // namespace Corvalen::SharedFormulaScan
