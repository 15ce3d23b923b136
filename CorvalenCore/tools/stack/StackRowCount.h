#pragma once

#include "package/FunctionRef.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <optional>

namespace Corvalen {

// The data rows below the header that a sheet's dimension claims: max(0, its last row - the
// header row). None when the part is missing or unreadable or has no readable dimension.
std::optional<std::int64_t> dimensionDataRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t headerRow);

// The row elements below the header row, counted without reading their cells. Throws corrupt
// ("the XML ends early"), cancelled and what reading the part throws.
std::int64_t countDataRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t headerRow,
                           FunctionRef<bool()> isCancelled);


} // namespace Corvalen
