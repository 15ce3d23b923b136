#pragma once

#include "package/XElement.h"
#include "sheet/FormulaContext.h"
#include "sheet/GridMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {
class StyleMap;
}

// Table parts brought in line with a sheet whose rows and columns move, whose styles are
// re-indexed and whose formulas are rewritten. A table that cannot keep its range is given up
// (the caller keeps its cells as a plain range). Nothing here throws on bad input.
namespace Corvalen::PartRewriters {

// The table part with the given id (and new name, when given), its range moved through `grid`,
// its differential-format ids mapped and its formulas rewritten as formulas of `sheetName`;
// none when it does not parse or cannot keep its range. `label` names the part in the
// (absorbed) parse error.
std::optional<std::string> rewriteTablePart(std::string_view bytes, std::int64_t id,
                                            std::optional<std::string_view> newName, StyleMap& styles,
                                            const FormulaContext& context, std::string_view sheetName,
                                            const GridMap& grid, const std::string& label);

// Maps the dxf ids and rewrites the calculated-column and totals-row formulas below `element`
// (not on `element` itself).
void rewriteTableDescendants(XElement& element, StyleMap& styles, std::string_view sheetName,
                             const FormulaContext& context);

// The steps the sheet copier shares with rewriteTablePart:
// moves the table's "ref" and its autoFilter through a grid that is not the identity; false
// when the table cannot be kept (no or malformed ref, first row or an inner column removed, or
// a range beyond the sheet limits).
bool moveTableRange(XElement& root, const GridMap& grid);
// Maps the table's own dxf ids (headerRowDxfId ... totalsRowBorderDxfId) that are decimal integers.
void remapTableRootDxfIds(XElement& root, StyleMap& styles);

} // namespace Corvalen::PartRewriters
