#pragma once

#include "package/XElement.h"
#include "sheet/GridMap.h"
#include "sheet/NameTables.h"

#include <string>
#include <string_view>

// Drawing parts brought in line with a sheet whose rows and columns move: anchors follow their
// cells, objects whose related parts stayed behind go, slicer and timeline frames can go.
// Nothing here throws on bad input.
namespace Corvalen::PartRewriters {

// Relationship ids (as written in the drawing's relationships part) whose targets were not copied.
using RelationshipIds = NameSet;

// The drawing part rewritten; the bytes unchanged when nothing can change or they do not parse.
// `label` names the part in the (absorbed) parse error.
std::string rewriteDrawingPart(std::string_view bytes, const GridMap& grid, const RelationshipIds& dropped,
                               bool dropSlicers, const std::string& label);

// Rewrites the children of `element`, level by level: slicer frames (when asked), anchors that
// refer to a dropped part, then the from/to cells of the anchors that remain.
void rewriteDrawingTree(XElement& element, bool dropSlicers, const RelationshipIds& dropped, const GridMap& grid);

// Removes every element below `element` whose prefixed id attribute names one of `links` (the
// hyperlinks of objects, of their text runs); the objects themselves stay.
void removeLinks(XElement& element, const RelationshipIds& links);

// A slicer or timeline frame, or an element holding one.
bool isSlicerFrame(const XElement& element);

// Whether a prefixed embed, id, link or pict attribute in the subtree names a dropped id.
bool refersToDroppedPart(const XElement& element, const RelationshipIds& dropped);

// Moves the 0-based row or column number held by `element` to the nearest surviving one.
// Text that is not a decimal integer is left as it is.
void moveAnchorCell(XElement& element, const AxisMap& map);

} // namespace Corvalen::PartRewriters
