#pragma once

#include "output/OutputWorkbook.h"
#include "output/RunControl.h"
#include "package/XElement.h"
#include "tools/copying/HeaderDetection.h"
#include "tools/stack/ColumnUnion.h"
#include "tools/stack/RowsSpool.h"
#include "tools/stack/StackOptions.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// One source sheet of a stack.
struct StackSource {
    std::filesystem::path url;
    std::string label;                   // the workbook's file name
    std::shared_ptr<SourceWorkbook> wb;  // held only while its own input's sheets are collected
    SheetRef sheet;
    HeaderInfo header;                   // with the generated names of `named`
    std::vector<std::int64_t> named;     // columns with data but no header text, ascending
    bool sharedFormulas = true;          // false: no cell of the header row or below is in a shared formula
    bool wholeSheet = true;              // false: `named` and `sharedFormulas` hold for the first rows only
};

// Thrown by the copy of a source read only in its first rows when a later row holds data in a
// column without header text, or a shared formula: the run must read every sheet through first.
struct UnscannedContent {};

// What every copy of a run reads.
struct StackCopySetup {
    std::size_t sourceCount = 0;
    const ColumnUnion* columns = nullptr;
    const StackOptions* options = nullptr;
    std::int64_t dataOffset = 0;  // d: union position p goes to column p + d
    std::int64_t firstSourceColumn = 0; // s
    OutputWorkbook* output = nullptr;
    std::string sheetName;        // of the stacked sheet
    std::int64_t headerStyle = 0;
    RowsSpool* rows = nullptr;    // open for writing
    const RunControl* control = nullptr;
};

// What the copies carry from one to the next.
struct StackRunState {
    std::int64_t nextRow = 1;
    std::filesystem::path lastURL;
    std::shared_ptr<SourceWorkbook> lastWorkbook;
    std::map<std::string, std::unique_ptr<SourceBinding>> bindings; // by package path
    std::string currentFile;
    std::optional<XElement> cols;
    std::vector<XElement> merges;
};

// Appends the rows of source `index` to the rows spool: renumbered after the rows so far, cells
// moved to their union columns, the first source's header row completed, source cells added.
// Throws on every failure (cancelled, a workbook that no longer opens, damaged parts, write
// errors, tooLarge when the rows would not fit in one sheet), and UnscannedContent.
void copyStackedSource(std::size_t index, const StackSource& source, const StackCopySetup& setup, StackRunState& state);

} // namespace Corvalen
