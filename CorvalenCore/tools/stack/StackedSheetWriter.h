#pragma once

#include "package/XElement.h"
#include "package/ZipSink.h"
#include "tools/stack/StackOptions.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <filesystem>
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

// Writes the worksheet part: prolog, the row elements of `rowsFile` copied in chunks, epilog.
// Throws cannotWrite with the system's reason when the rows file cannot be opened or read, and
// passes on the sink's errors.
void writeStackedSheet(ZipSink& sink, const StackedSheetFrame& frame, const std::filesystem::path& rowsFile);

} // namespace Corvalen
