#pragma once

#include "package/FunctionRef.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Corvalen {

// The header row of one source sheet: 1-based column number -> header text. Only columns whose
// text is not empty are present.
struct HeaderInfo {
    std::int64_t row = 0;
    std::map<std::int64_t, std::string> cells;

    friend bool operator==(const HeaderInfo&, const HeaderInfo&) = default;
};

// The text a header cell contributes: its typed value as text (numbers by the general number
// text, TRUE/FALSE, error texts), trimmed with inner runs of spaces collapsed. Empty for nothing.
std::string headerText(const CellValue& value);

// Reads a sheet's header row. With `headerRow` the given row is read (an empty map when the row
// is missing or empty, which callers treat like no header); without it the first of rows 1 to 30
// whose texts number at least max(2, ceil(0.6 x the most texts in any of those rows)) is chosen,
// and absent comes back when none of them holds text. Never reads past the row it needs.
// Throws what reading the shared strings or the part throws, and cancelled.
std::optional<HeaderInfo> detectHeader(const SourceWorkbook& workbook, const SheetRef& sheet,
                                       std::optional<std::int64_t> headerRow,
                                       FunctionRef<bool()> isCancelled = {});

} // namespace Corvalen
