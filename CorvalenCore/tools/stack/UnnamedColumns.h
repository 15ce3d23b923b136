#pragma once

#include "package/FunctionRef.h"
#include "tools/copying/HeaderDetection.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvalen {

// What a scan for unnamed columns learns on the way.
struct SheetScanFacts {
    bool sharedFormulaSeen = false; // a cell of the header row or below belongs to a shared formula
    bool wholeSheet = false;        // the scan read the sheet to its end, not only `maxRows` rows
};

// Names every column that holds data below the header (a value, an empty text or a formula) but
// has no header text "Column " and its letters, adding the names to `header.cells`. Looks at
// `maxRows` rows after the header row when given, else at the whole sheet. Answers the columns
// named, ascending. Throws corrupt ("the XML ends early"), cancelled, and what reading the shared
// strings or the part throws. `facts`, when given, learns whether a cell of the header row or
// below it belongs to a shared formula (so that a sheet without any needs no scan for them), and
// whether the whole sheet was read.
std::vector<std::int64_t> nameUnnamedColumns(HeaderInfo& header, const SourceWorkbook& workbook, const SheetRef& sheet,
                                             FunctionRef<bool()> isCancelled = {},
                                             std::optional<std::int64_t> maxRows = std::nullopt,
                                             SheetScanFacts* facts = nullptr);

} // namespace Corvalen
