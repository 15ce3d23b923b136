#pragma once

#include "workbook/SourceWorkbook.h"

#include <optional>
#include <string>

namespace Corvalen {

// The worksheet a copying tool works on. With a name: the first worksheet of exactly that name
// (case and all; a chart sheet is never chosen). Without: the first visible worksheet, else the
// first worksheet. Absent when there is none. Never throws.
std::optional<SheetRef> chosenWorksheet(const SourceWorkbook& workbook, const std::optional<std::string>& name);

} // namespace Corvalen
