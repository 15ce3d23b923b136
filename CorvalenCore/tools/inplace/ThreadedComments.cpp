/*
 * Rewrites a threaded-comments part after rows and columns have moved: each threadedComment gets
 * the new address of its cell through the grid maps. Comments whose cell was removed are left out.
 * All other nodes are kept as they were, and the result is serialised with an XML declaration. A
 * part that does not parse yields no result.
 */
#include "tools/inplace/ThreadedComments.h"

#include "package/XElement.h"
#include "package/XMLWriter.h"
#include "workbook/A1.h"

#include <vector>

namespace Corvalen {

std::optional<MovedThreads> moveThreadedComments(std::string_view bytes, const GridMap& grid, const std::string& label) {
    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, label);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    MovedThreads moved;
    std::vector<XElement::Child> kept;
    for (const XElement::Child& child : root->childNodes()) {
        const XElement* comment = std::get_if<XElement>(&child);
        const std::optional<std::string> ref =
            comment != nullptr && comment->localName() == "threadedComment" ? comment->attr("ref") : std::nullopt;
        const std::optional<CellAddr> cell = ref ? A1::parseCell(*ref) : std::nullopt;
        // Nodes that are not threadedComment elements, or whose ref is missing or unreadable, pass
        // through unchanged.
        if (!cell) {
            kept.push_back(child);
            continue;
        }
        const std::optional<std::int64_t> row = grid.rows.map(cell->row);
        const std::optional<std::int64_t> col = grid.cols.map(cell->col);
        if (!row || !col) {
            // Only comments without parentId start a thread and are counted; replies on removed
            // cells are dropped without a count.
            if (!comment->attr("parentId")) ++moved.threadsDropped;
            continue;
        }
        XElement copy = *comment;
        // The kept comment is a copy with only its ref replaced, e.g. B3 whose row moves up one
        // becomes B2.
        copy.setAttr("ref", CellAddr{*row, *col}.description());
        kept.push_back(copy);
    }
    root->setChildNodes(kept);
    XMLWriter writer;
    writer.declaration();
    root->write(writer);
    moved.bytes = std::move(writer.buf);
    return moved;
}

} // namespace Corvalen
