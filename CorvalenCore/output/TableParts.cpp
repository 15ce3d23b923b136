/*
 * Fits one table part to a copied sheet. rewriteTablePart parses the XML, sets the new id and
 * optional name, and merges the table's style into the output when styles are re-indexed. It then
 * moves the range through the grid, remaps the differential-format ids on the root and on every
 * element below it, and rewrites calculated-column and totals-row formulas. A parse error or a
 * range that cannot survive the move yields no result instead of an exception.
 */
#include "output/TableParts.h"

#include "output/PartText.h"
#include "package/XMLEscaping.h"
#include "workbook/A1.h"
#include "sheet/FormulaRewriter.h"
#include "base/CorvalenError.h"
#include "workbook/StyleMap.h"

#include <algorithm>
#include <array>

namespace Corvalen::PartRewriters {

namespace {

// Attributes on the table element that hold differential-format indices; elements below it are
// remapped only through the three in descendantDxfAttributes.
constexpr std::array<std::string_view, 6> rootDxfAttributes = {"headerRowDxfId",       "dataDxfId",
                                                                 "totalsRowDxfId",       "headerRowBorderDxfId",
                                                                 "tableBorderDxfId",     "totalsRowBorderDxfId"};
constexpr std::array<std::string_view, 3> descendantDxfAttributes = {"headerRowDxfId", "dataDxfId",
                                                                       "totalsRowDxfId"};

// Each listed attribute that is present and reads as a decimal integer is replaced by the output
// index from styles.dxf; absent attributes and non-decimal text are left untouched.
template <std::size_t N>
void remapDxfIds(XElement& element, const std::array<std::string_view, N>& names, StyleMap& styles) {
    for (const std::string_view name : names) {
        const std::optional<std::string> value = element.attr(name);
        if (!value) continue;
        const std::optional<std::int64_t> id = PartText::decimalInteger(*value);
        if (id) element.setAttr(name, std::to_string(styles.dxf(*id)));
    }
}

bool isFormulaElement(std::string_view local) { return local == "calculatedColumnFormula" || local == "totalsRowFormula"; }

} // namespace

std::optional<std::string> rewriteTablePart(std::string_view bytes, std::int64_t id,
                                            std::optional<std::string_view> newName, StyleMap& styles,
                                            const FormulaContext& context, std::string_view sheetName,
                                            const GridMap& grid, const std::string& label) {
    // Only CorvalenError is absorbed here, so a malformed part gives none and the caller keeps the
    // cells as a plain range.
    std::optional<XElement> parsed;
    try {
        parsed = XElement::parse(bytes, label);
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    XElement& root = *parsed;
    root.setAttr("id", std::to_string(id));
    // With an identity style map the style name needs no merging into the output.
    if (const std::optional<XElement> info = root.child("tableStyleInfo"))
        if (const std::optional<std::string> style = info->attr("name"); style && !styles.isIdentity())
            styles.mergeTableStyles(*style);
    if (newName) {
        root.setAttr("name", *newName);
        root.setAttr("displayName", *newName);
    }
    // An identity grid leaves the ref as it is; otherwise a table that cannot be moved drops the
    // whole part.
    if (!grid.isIdentity() && !moveTableRange(root, grid)) return std::nullopt;
    remapTableRootDxfIds(root, styles);
    rewriteTableDescendants(root, styles, sheetName, context);
    return PartText::partBytes(root);
}

bool moveTableRange(XElement& root, const GridMap& grid) {
    const std::optional<std::string> ref = root.attr("ref");
    if (!ref) return false;
    const std::optional<CellRange> range = A1::parseRange(*ref);
    if (!range) return false;
    const std::optional<std::int64_t> top = grid.rows.map(range->r1);
    if (!top) return false;
    const std::optional<AxisMap::Span> rows = grid.rows.mapSpan(range->r1, range->r2);
    const std::optional<AxisMap::Span> cols = grid.cols.mapSpan(range->c1, range->c2);
    if (!rows || !cols) return false;
    // The mapped rows must start at the mapped header row, and the columns must keep their width.
    // For example, in B2:D5 with row 3 removed, the top stays 2 and the rows become 2..4, giving
    // B2:D4. If column C were removed instead, the width would drop from 2 to 1 and the table
    // would be refused.
    if (rows->lo != *top || cols->hi - cols->lo != range->c2 - range->c1) return false;
    // A table reaching past the sheet's edges would make the workbook unreadable.
    if (*top < 1 || rows->hi > A1::maxRows || cols->lo < 1 || cols->hi > A1::maxColumns) return false;
    root.setAttr("ref", A1::formatRange(CellRange(*top, cols->lo, rows->hi, cols->hi)));
    if (std::optional<XElement> filter = root.child("autoFilter")) {
        const std::optional<std::string> totals = root.attr("totalsRowCount");
        // A one-row table with a totals row would otherwise filter row 0.
        const std::int64_t end = std::max<std::int64_t>(1, totals && *totals != "0" ? rows->hi - 1 : rows->hi);
        // min and max keep the filter ref ordered. For a one-row table at row 2 with a totals row,
        // end is 1 and the filter becomes rows 1..2.
        filter->setAttr("ref", A1::formatRange(CellRange(std::min(*top, end), cols->lo, std::max(*top, end), cols->hi)));
        // Existing filter criteria are removed, so the moved table carries no active filter.
        filter->removeChildren("filterColumn");
    }
    return true;
}

void remapTableRootDxfIds(XElement& root, StyleMap& styles) { remapDxfIds(root, rootDxfAttributes, styles); }

void rewriteTableDescendants(XElement& element, StyleMap& styles, std::string_view sheetName,
                             const FormulaContext& context) {
    for (XElement child : element.elements()) {
        remapDxfIds(child, descendantDxfAttributes, styles);
        // Matching is done on the local name, so a namespace prefix on the element does not
        // prevent the rewrite.
        if (isFormulaElement(XML::localName(child.name()))) {
            const FormulaResult result = FormulaRewriter::rewrite(child.text(), sheetName, context, 0, 0, true);
            // Only a changed result replaces the element's text; any other result keeps the
            // original formula text.
            if (result.kind == FormulaResult::Kind::changed)
                child.setChildNodes({XElement::Text{XML::escapeText(result.text)}});
        }
        // Recursion covers elements at every depth, not only direct children.
        rewriteTableDescendants(child, styles, sheetName, context);
    }
}

} // namespace Corvalen::PartRewriters
