#pragma once

#include "package/XElement.h"
#include "package/ZipFileWriter.h"
#include "tools/stack/RowsSpool.h"
#include "tools/stack/StackOptions.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// What the stacked sheet takes over from the first source sheet.
struct SheetLook {
    bool rightToLeft = false;
    std::optional<std::string> tabColor; // a serialised tabColor element

    friend bool operator==(const SheetLook&, const SheetLook&) = default;
};

// Reads a sheet's head up to its cell data. Never fails: what cannot be read is the default look.
SheetLook readSheetLook(const SourceWorkbook& workbook, const SheetRef& sheet);

// What surrounds the rows of the stacked sheet.
struct StackedSheetFrame {
    SheetLook look;
    bool freezeHeader = true;
    XElement cols{"cols"};            // written only when it has children
    std::int64_t lastRow = 0;         // 0: no row written
    std::int64_t columnCount = 0;     // data and source columns
    std::vector<XElement> merges;     // mergeCell elements in the order collected
};

// Adds the worksheet entry `part` to `zip`: the prolog and the epilog, deflated here, around the
// closed spool's stream copied in chunks as it stands, under the CRC-32 and sizes of the whole.
// Throws cannotWrite with the system's reason when the spool cannot be opened or read, and passes
// on the writer's errors.
void writeStackedSheet(ZipFileWriter& zip, const std::string& part, const StackedSheetFrame& frame,
                       const RowsSpool& rows);

} // namespace Corvalen
