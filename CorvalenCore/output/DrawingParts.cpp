/*
 * Drawing parts are parsed into an element tree and walked level by level. At each element, slicer
 * frames and then anchors tied to dropped relationship ids are removed from its children. The
 * from/to cell markers of what remains are then moved through the grid's row and column maps, and
 * every other child is walked the same way. rewriteDrawingPart hands the input bytes back
 * untouched when no change is asked for or parsing fails, so callers always get bytes. removeLinks
 * is a separate walk that strips hyperlink elements but keeps the objects holding them.
 */
#include "output/DrawingParts.h"

#include "output/PartText.h"
#include "package/XMLEscaping.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <array>
#include <optional>

namespace Corvalen::PartRewriters {

namespace {

constexpr std::array<std::string_view, 3> anchorElements = {"twoCellAnchor", "oneCellAnchor", "absoluteAnchor"};
constexpr std::array<std::string_view, 4> relationshipAttributes = {"embed", "id", "link", "pict"};

bool isAnchor(std::string_view local) {
    return std::find(anchorElements.begin(), anchorElements.end(), local) != anchorElements.end();
}

bool isSlicerCandidate(std::string_view local) { return isAnchor(local) || local == "AlternateContent"; }

// Removes the element children for which `drop` holds; the rest keep their places.
template <class Drop>
void removeChildElements(XElement& element, Drop drop) {
    // Works on a copy of the child list. Text and other non-element nodes never match, and the
    // element is reset only when at least one child was removed, so an untouched element keeps its
    // nodes as they were.
    std::vector<XElement::Child> children = element.childNodes();
    const auto gone = std::remove_if(children.begin(), children.end(), [&](const XElement::Child& child) {
        const XElement* e = std::get_if<XElement>(&child);
        return e && drop(*e);
    });
    if (gone == children.end()) return;
    children.erase(gone, children.end());
    element.setChildNodes(children);
}

} // namespace

std::string rewriteDrawingPart(std::string_view bytes, const GridMap& grid, const RelationshipIds& dropped,
                               bool dropSlicers, const std::string& label) {
    // The identity grid with nothing to drop cannot change anything, so the bytes are returned
    // without a parse.
    if (grid.isIdentity() && dropped.empty() && !dropSlicers) return std::string(bytes);
    std::optional<XElement> root;
    try {
        root = XElement::parse(bytes, label);
    } catch (const CorvalenError&) {
        return std::string(bytes);
    }
    rewriteDrawingTree(*root, dropSlicers, dropped, grid);
    return PartText::partBytes(*root);
}

void rewriteDrawingTree(XElement& element, bool dropSlicers, const RelationshipIds& dropped, const GridMap& grid) {
    if (dropSlicers)
        removeChildElements(element, [](const XElement& e) {
            return isSlicerCandidate(XML::localName(e.name())) && isSlicerFrame(e);
        });
    if (!dropped.empty())
        removeChildElements(element, [&](const XElement& e) {
            return isAnchor(XML::localName(e.name())) && refersToDroppedPart(e, dropped);
        });
    // The loop runs after both removals, so removed anchors are never walked. A from or to element
    // is not descended into; only its row and col children are rewritten.
    for (XElement child : element.elements()) {
        const std::string local = child.localName();
        if (local == "from" || local == "to") {
            if (std::optional<XElement> row = child.child("row")) moveAnchorCell(*row, grid.rows);
            if (std::optional<XElement> col = child.child("col")) moveAnchorCell(*col, grid.cols);
        } else {
            rewriteDrawingTree(child, dropSlicers, dropped, grid);
        }
    }
}

void removeLinks(XElement& element, const RelationshipIds& links) {
    removeChildElements(element, [&](const XElement& e) {
        // Only prefixed attributes count, so an unprefixed id is never compared with the links.
        for (const XAttr& a : e.attrs())
            if (a.name.find(':') != std::string::npos && XML::localName(a.name) == "id" && links.contains(a.value))
                return true;
        return false;
    });
    for (XElement child : element.elements()) removeLinks(child, links);
}

bool isSlicerFrame(const XElement& element) {
    const std::string local = element.localName();
    if (local == "slicer" || local == "timeslicer") return true;
    if (local == "graphicData") {
        const std::optional<std::string> uri = element.attr("uri");
        // A uri containing "/slicer" or "timeslicer" marks the graphicData as a frame; any other
        // graphicData falls through to the search of its children.
        if (uri && (uri->find("/slicer") != std::string::npos || uri->find("timeslicer") != std::string::npos))
            return true;
    }
    for (const XElement& child : element.elements())
        if (isSlicerFrame(child)) return true;
    return false;
}

bool refersToDroppedPart(const XElement& element, const RelationshipIds& dropped) {
    for (const XAttr& a : element.attrs()) {
        // Unprefixed attributes are skipped, so a plain id never matches a relationship id.
        if (a.name.find(':') == std::string::npos) continue;
        const std::string_view local = XML::localName(a.name);
        if (std::find(relationshipAttributes.begin(), relationshipAttributes.end(), local) !=
                relationshipAttributes.end() &&
            dropped.contains(a.value))
            return true;
    }
    for (const XElement& child : element.elements())
        if (refersToDroppedPart(child, dropped)) return true;
    return false;
}

void moveAnchorCell(XElement& element, const AxisMap& map) {
    const std::string text = element.text();
    const std::optional<std::int64_t> value = PartText::decimalInteger(PartText::trimSpacesAndTabs(text));
    if (!value) return;
    std::int64_t oneBased;
    // The text is 0-based and the map 1-based, so 4 becomes 5 here. A value at the int64 maximum
    // cannot be raised and stays as it is.
    if (__builtin_add_overflow(*value, 1, &oneBased)) return;
    const std::optional<std::int64_t> mapped = map.mapNearest(oneBased);
    if (!mapped) return;
    // Back to 0-based, with results at or below 1 clamped to 0: if row 5 maps to 3, the text
    // becomes "2".
    const std::int64_t moved = *mapped <= 1 ? 0 : *mapped - 1;
    element.setChildNodes({XElement::Text{std::to_string(moved)}});
}

} // namespace Corvalen::PartRewriters
