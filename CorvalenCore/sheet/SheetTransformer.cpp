/*
 * Drives the streamed rewrite of one worksheet part from parser events. startElement and
 * endElement keep `depth_`: 1 is the root, 2 a top-level element, 3 a row and 4 a c. Inside
 * sheetData, rows go through beginRow and endRow. Each cell, whether a fast-path event or one
 * built by a CellBuilder, is placed in the next free slot of `rowCells_` and passed to addCell.
 * Every other top-level element is recorded into a capture writer until it closes, then parsed,
 * passed through rewriteElement, and written, or collected when rowsOnly. While a capture or a
 * cell builder is active, it receives every event before anything else does.
 */
#include "sheet/SheetTransformer.h"

#include "package/XMLEscaping.h"
#include "package/XMLNamespaces.h"
#include "sheet/CellBuilder.h"

namespace Corvalen {

// identityGrid_ and colsIdentity_ read cfg_ after it is moved in. This works because cfg_ is
// declared before them, so it is initialized first.
SheetTransformer::SheetTransformer(SheetTransformConfig cfg, XMLWriter& w)
    : cfg_(std::move(cfg)), w_(w), identityGrid_(cfg_.grid.rows.isIdentity() && cfg_.grid.cols.isIdentity()),
      colsIdentity_(cfg_.grid.cols.isIdentity()) {}

SheetTransformer::~SheetTransformer() = default;

void SheetTransformer::handle(const XEvent& event) {
    switch (event.kind) {
    case XEvent::Kind::start: startElement(event); break;
    case XEvent::Kind::end: endElement(event); break;
    case XEvent::Kind::text:
        // Text goes to the capture if one is open, else to the cell being built, and is otherwise
        // dropped.
        if (capture_) capture_->rawText(event.text);
        else if (cellBuilder_) cellBuilder_->feed(event);
        break; // whitespace between rows and elements is not reproduced
    case XEvent::Kind::other: break; // comments and processing instructions are dropped
    case XEvent::Kind::cell:
        if (!event.cell) break;
        // The parser reads any c at that depth whole, also one inside a captured element.
        if (capture_) event.cell->writeXML(*capture_, event.cell->row(), event.cell->col());
        else cellEvent(*event.cell);
        break;
    }
}

// Strips the root's prefix from captured names. With prefix "x", "x:cols" becomes "cols", while
// "xy:cols" and a bare "x" are kept as they are.
std::string SheetTransformer::captureName(std::string_view name) const {
    if (rootPrefix_ && name.size() > rootPrefix_->size() && name.starts_with(*rootPrefix_) &&
        name[rootPrefix_->size()] == ':')
        return std::string(name.substr(rootPrefix_->size() + 1));
    return std::string(name);
}

void SheetTransformer::startElement(const XEvent& event) {
    ++depth_;
    if (capture_) {
        capture_->start(captureName(event.name), event.attrs);
        ++captureDepth_;
        return;
    }
    if (cellBuilder_) {
        cellBuilder_->feed(event);
        return;
    }
    if (depth_ == 1) {
        rootName_ = event.name;
        const auto colon = event.name.find(':');
        // A prefixed root is remembered only when its prefix is bound to the main namespace and no
        // default namespace is declared. The root is then written with an xmlns for that
        // namespace, so captured names whose prefix was stripped stay in it.
        if (colon != std::string_view::npos) {
            const std::string prefix(event.name.substr(0, colon));
            bool hasDefault = false;
            bool bound = false;
            for (const XAttr& a : event.attrs) {
                if (a.name == "xmlns") hasDefault = true;
                else if (a.name.size() == 6 + prefix.size() && a.name.starts_with("xmlns:") &&
                         std::string_view(a.name).substr(6) == prefix && a.value == XML::mainNamespace)
                    bound = true;
            }
            if (!hasDefault && bound) rootPrefix_ = prefix;
        }
        // rowsOnly writes no root or sheetData tags, only the rows.
        if (!cfg_.rowsOnly) {
            if (rootPrefix_) {
                std::vector<XAttr> attrs(event.attrs.begin(), event.attrs.end());
                attrs.push_back({"xmlns", std::string(XML::mainNamespace)});
                w_.start(event.name, attrs);
            } else {
                w_.start(event.name, event.attrs);
            }
        }
        return;
    }
    const std::string_view local = XML::localName(event.name);
    if (depth_ == 2) {
        if (local == "sheetData") {
            inSheetData_ = true;
            sheetDataName_ = event.name;
            if (!cfg_.rowsOnly) w_.start(event.name, event.attrs);
        } else {
            capture_ = std::make_unique<XMLWriter>();
            capture_->start(captureName(event.name), event.attrs);
            captureDepth_ = 1;
        }
        return;
    }
    if (!inSheetData_) return;
    if (depth_ == 4 && local == "c") {
        // In a skipped row the c is not built. skippingCell_ makes endElement swallow the c's
        // subtree up to its own end.
        if (skipRow_) {
            cellBuilder_.reset();
            skippingCell_ = true;
        } else if (inRow_) {
            // A c outside any open row is not built.
            cellBuilder_ = std::make_unique<CellBuilder>(event.attrs, rowOld_, nextCol_);
        }
    } else if (depth_ == 3 && local == "row") {
        beginRow(event.attrs);
    }
}

void SheetTransformer::endElement(const XEvent& event) {
    if (capture_) {
        capture_->end(captureName(event.name));
        // Once the outermost captured element closes, the capture is rewritten and handed on.
        if (--captureDepth_ == 0) handOff();
        --depth_;
        return;
    }
    if (cellBuilder_) {
        --depth_;
        if (cellBuilder_->feed(event)) {
            // The built cell is moved into the next free slot. addCell keeps it there, and a cell
            // outside the sheet is handed to dropOutsideCell from the same slot.
            Cell& slot = nextSlot();
            slot = std::move(cellBuilder_->cell);
            const bool outsideGrid = cellBuilder_->outsideGrid;
            cellBuilder_.reset();
            if (outsideGrid) dropOutsideCell(slot);
            else addCell(false);
        }
        return;
    }
    if (skippingCell_) {
        // The c's own end arrives at depth 4; deeper ends inside it pass.
        if (depth_ == 4) skippingCell_ = false;
        --depth_;
        return;
    }
    if (inSheetData_ && depth_ == 3 && inRow_) {
        endRow();
    } else if (depth_ == 2 && inSheetData_) {
        inSheetData_ = false;
        // Extras are counted when sheetData closes, once every row has been met.
        countExtrasNeverPlaced();
        if (!cfg_.rowsOnly) w_.end(sheetDataName_);
    } else if (depth_ == 1) {
        // The written end uses the name the root's start had.
        if (!cfg_.rowsOnly) w_.end(rootName_);
    }
    --depth_;
}

void SheetTransformer::cellEvent(const Cell& cell) {
    if (!inRow_) return; // a cell outside any row has no row to go to
    if (skipRow_) {
        // In a skipped row the column still moves on: a cell naming column 5 sets nextCol_ to 6,
        // and an unnamed cell moves it by one.
        nextCol_ = (cell.colS == 0 ? nextCol_ : cell.colS) + 1;
        return;
    }
    Cell& slot = nextSlot();
    slot = cell;
    // Placement follows SheetPartReader. A cell with no column takes the next column and the
    // current source row, and a cell with no row takes the current source row.
    if (slot.colS == 0) {
        slot.colS = static_cast<std::int32_t>(nextCol_);
        slot.rowS = static_cast<std::int32_t>(rowOld_);
    } else if (slot.rowS == 0) {
        slot.rowS = static_cast<std::int32_t>(rowOld_);
    }
    addCell(false);
}

Cell& SheetTransformer::nextSlot() {
    // A new slot is added only when every slot is in use. Afterwards slots are reused row after
    // row, so their storage is kept.
    if (rowCount_ == rowCells_.size()) rowCells_.emplace_back();
    return rowCells_[rowCount_];
}

void SheetTransformer::handOff() {
    // capture_ is moved out first, so it is already empty while the element is rewritten and
    // written.
    std::unique_ptr<XMLWriter> captured = std::move(capture_);
    captureDepth_ = 0;
    XElement element = XElement::parse(captured->buf, "captured element");
    captured.reset();
    for (XElement& kept : rewriteElement(std::move(element))) {
        if (cfg_.rowsOnly) collected.push_back(kept);
        else kept.write(w_);
    }
}

void SheetTransformer::countExtrasNeverPlaced() {
    cfg_.extraCells.forEachRow([&](const ExtraCells::Row& cells) {
        // visitedExtras_ is indexed by the position of a row's first extra cell; an empty vector
        // means no listed row was met. Rows that the row map drops are not counted, so only extras
        // whose row survives but never came are counted.
        const bool visited = !visitedExtras_.empty() && visitedExtras_[cells.first()];
        if (visited || !cfg_.grid.rows.map(cells.begin()->row)) return;
        stats.extrasSkipped += static_cast<std::int64_t>(cells.size());
    });
}

} // namespace Corvalen
