#pragma once
// The steps Merge and Split per sheet share for each sheet they copy.
#include "output/OutputWorkbook.h"
#include "output/SourceBinding.h"
#include "workbook/SourceWorkbook.h"

#include <optional>
#include <string>

namespace Corvalen {

// The source's theme part, or none when it names none or it cannot be read.
std::optional<std::string> sourceThemeBytes(const SourceWorkbook& source) noexcept;

// Copies one worksheet of a bound source cell for cell into `output` under `outName` (already
// unique): prepared, streamed into its entry and finished. Throws what the copy throws.
void copyWholeSheet(OutputWorkbook& output, SourceBinding& binding, const SheetRef& sheet, const std::string& outName);

} // namespace Corvalen
