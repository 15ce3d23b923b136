#pragma once

#include "tools/stack/StackOptions.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvalen {

// The worksheets of a workbook that a stack takes, in workbook order: visible ones (or all with
// includeHiddenSheets) that `include` accepts for (file, sheet name). Chart sheets never take part.
std::vector<SheetRef> stackSheets(const SourceWorkbook& workbook, const std::string& file, const StackOptions& options);

// The note on columns named "Column <letter>": Columns C, F have data but no header, so they are
// (the preview) or were (the run) named "Column <letter>".
std::string unnamedColumnsMessage(const std::vector<std::int64_t>& columns, bool afterRun);

} // namespace Corvalen
