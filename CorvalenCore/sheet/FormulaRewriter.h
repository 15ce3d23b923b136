#pragma once

#include "sheet/FormulaContext.h"
#include "sheet/FormulaResult.h"
#include "sheet/FormulaTokenizer.h"

#include <cstdint>
#include <string_view>

namespace Corvalen::FormulaRewriter {

// OFFSET, INDIRECT, ADDRESS: what fails when rows or columns move but every sheet keeps all its rows.
const NameSet& indirectReferenceFunctions();
// ROW, OFFSET, INDIRECT, ADDRESS, CELL, FORMULATEXT: for callers that keep only some rows of a sheet.
const NameSet& positionDependentFunctions();

// Rewrites one formula (no leading "=") living on `sheet` (any case; empty for workbook-level
// names) under `context`. Conditional formats and data validations pass the top row of their
// range before and after the change, and mapRelativeRows false when that range does not keep all
// its rows together; every other caller passes 0, 0, true.
FormulaResult rewrite(std::string_view text, std::string_view sheet, const FormulaContext& context,
                      std::int64_t anchorRow = 0, std::int64_t newAnchorRow = 0, bool mapRelativeRows = true);

// The per-reference action of rewrite; `sheetKey` is the key of the formula's own sheet.
RefEdit rewriteReference(RefToken& token, std::string_view sheetKey, const FormulaContext& context,
                         std::int64_t anchorRow, std::int64_t newAnchorRow, bool mapRelativeRows);

} // namespace Corvalen::FormulaRewriter
