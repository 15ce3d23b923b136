/*
 * Turns parser events from a worksheet part into placed cells and into row, merge and
 * shared-formula callbacks. Element starts and ends keep `depth_`, where a row is at depth 3 and a
 * c at depth 4. An ordinary c is fed to a CellBuilder until its end, while a fast-path cell event
 * arrives whole. Each cell takes its row and column from its own reference, or else from the
 * current row and the column after the previous cell. A shared-formula child then gets its
 * master's text, shifted by its offset. `masters_` fills as masters pass, so a child met before
 * its master keeps its empty text.
 */
#include "sheet/SheetPartReader.h"

#include "package/XMLEscaping.h"
#include "sheet/FormulaText.h"

#include <charconv>

namespace Corvalen {

namespace {

// Accepts only a whole decimal string: "12" gives 12, while "12a", "" and out-of-range text give
// nullopt.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

void SheetPartReader::handleEvent(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start:
        startElement(event);
        break;
    case XEvent::Kind::end:
        endElement(event);
        break;
    case XEvent::Kind::text:
        if (builder_) builder_->feed(event);
        break;
    case XEvent::Kind::other:
        break;
    case XEvent::Kind::cell:
        // Only a cell that names both its row and its column is lent without a copy, and only to
        // cellView. Any other cell is copied into `scratch_` so that deliverCell can fill in its
        // place.
        if (callbacks_.cellView && event.cell->rowS > 0 && event.cell->colS > 0) {
            lendCell(*event.cell);
            break;
        }
        scratch_ = *event.cell;
        deliverCell(scratch_, false);
        break;
    }
}

void SheetPartReader::startElement(const XEvent& event) {
    ++depth_;
    // Inside a cell, every start goes to the builder, so nested elements are never taken for rows
    // or merges.
    if (builder_) {
        builder_->feed(event);
        return;
    }
    const std::string_view local = XML::localName(event.name);
    if (local == "row" && depth_ == 3) {
        // Without an r attribute the row follows the previous one: after row 7, an unnumbered row
        // becomes 8.
        ++row_;
        bool hidden = false;
        for (const XAttr& attr : event.attrs) {
            if (attr.name == "r") {
                if (const auto number = decimalInteger(attr.value)) row_ = *number;
            } else if (attr.name == "hidden") {
                hidden = attr.value == "1" || attr.value == "true";
            }
        }
        // Column numbering restarts for each row, for cells that carry no reference.
        nextCol_ = 1;
        rowOpen_ = true;
        // The cells of a row numbered outside the sheet are left out with it: none may take a place inside.
        rowSkipped_ = !A1::isInGrid(row_, 1) || (callbacks_.rowStart && !callbacks_.rowStart(row_, hidden));
        // A skipped row also raises the skip request that is shared with the parser.
        if (rowSkipped_) skipSignal.request = true;
    } else if (local == "c" && depth_ == 4) {
        // The builder receives the current row and the next free column, for a c without an r.
        builder_.emplace(event.attrs, row_, nextCol_);
    } else if (local == "mergeCell") {
        for (const XAttr& attr : event.attrs)
            if (attr.name == "ref")
                if (const auto range = A1::parseRange(attr.value); range && callbacks_.mergeCell)
                    callbacks_.mergeCell(*range);
    }
}

void SheetPartReader::endElement(const XEvent& event) {
    if (builder_) {
        --depth_;
        // feed answers true once the cell is complete. The builder is reset only after that, and
        // cells in a skipped row are built but never delivered.
        if (builder_->feed(event)) {
            // The builder goes only after its cell was handed on, so its value text is not copied.
            if (!rowSkipped_) deliverCell(builder_->cell, builder_->outsideGrid);
            builder_.reset();
        }
        return;
    }
    // The parser pairs an end with its start by depth: the open row ends here whatever name its end
    // tag carries, as it does for the sheet transformer.
    if (depth_ == 3 && rowOpen_) {
        // Skipped rows get no rowEnd, matching their missing content.
        if (!rowSkipped_ && callbacks_.rowEnd) callbacks_.rowEnd(row_);
        rowOpen_ = false;
    }
    // The decrement comes after the check, so depth 3 still names the row whose end this is.
    --depth_;
}

void SheetPartReader::deliverCell(Cell& cell, bool outsideGrid) {
    std::int64_t row = cell.rowS, col = cell.colS;
    // A column of 0 means the cell had no reference. For example, in row 4 after C4, an unnamed
    // cell becomes D4. A cell naming only its column takes the current row.
    if (col == 0) {
        row = row_;
        col = nextCol_;
    } else if (row == 0) {
        row = row_;
    }
    // nextCol_ advances even for a cell that is then dropped, so later unnamed cells keep their
    // columns.
    nextCol_ = col + 1;
    // Left out, never moved: a cell outside the sheet would take another cell's place.
    if (outsideGrid || !A1::isInGrid(row, col)) return;
    cell.rowS = static_cast<std::int32_t>(row);
    cell.colS = static_cast<std::int32_t>(col);

    // A shared formula with text is a master; one with empty text is a child. The child takes the
    // master's text, moved by the row and column distance between them. If the shift gives
    // nullopt, the child keeps its empty text.
    if (const CellFormula* f = cell.formula(); f && f->type == "shared" && f->si) {
        if (!f->text.empty()) {
            noteMaster(cell, *f);
        } else if (const auto found = masters_.find(*f->si); found != masters_.end()) {
            const Master& master = found->second;
            const std::int64_t rows = cell.row() - master.row, cols = cell.col() - master.col;
            std::optional<std::string> moved = rows == 0 && cols == 0 ? std::optional<std::string>(master.text)
                                                                        : FormulaRewriter::shift(master.text, rows, cols);
            if (moved) cell.ensureExt().formula->text = std::move(*moved);
        }
    }
    // `cell` takes precedence over `cellView` when both are set.
    if (callbacks_.cell) callbacks_.cell(cell);
    else if (callbacks_.cellView) callbacks_.cellView(cell);
}

void SheetPartReader::lendCell(const Cell& cell) {
    // As in deliverCell, the next column advances before the grid check.
    nextCol_ = cell.col() + 1;
    if (!A1::isInGrid(cell.row(), cell.col())) return;
    // A lent child keeps the empty text the file gives it; only masters are recorded here.
    if (const CellFormula* f = cell.formula(); f && f->type == "shared" && f->si && !f->text.empty()) noteMaster(cell, *f);
    callbacks_.cellView(cell);
}

void SheetPartReader::noteMaster(const Cell& cell, const CellFormula& formula) {
    // A later master with the same si replaces the earlier one for the children that follow.
    Master& master = masters_[*formula.si];
    master = {cell.row(), cell.col(), formula.text};
    if (callbacks_.sharedMaster) callbacks_.sharedMaster(*formula.si, master.row, master.col, master.text);
}

} // namespace Corvalen
