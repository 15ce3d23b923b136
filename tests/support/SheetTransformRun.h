#pragma once

// Runs the sheet transformer over a worksheet held in a string, the way the streaming callers do.

#include "sheet/SheetTransformer.h"
#include "workbook/StyleMap.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvalen::Testing {

struct TransformOutput {
    std::string xml; // without the declaration line
    SheetTransformStats stats;
    std::vector<std::string> collected;
};

// An identity style map over the default style book.
StyleMap& identityStyles();

// A transform of Sheet1 that changes nothing.
inline SheetTransformConfig plain() { return SheetTransformConfig("Sheet1", identityStyles()); }

inline constexpr const char* sheetNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// <worksheet xmlns=main>{inner}</worksheet>
std::string worksheet(const std::string& inner);
// A worksheet whose sheetData holds `rows`, with `around` after it.
std::string sheetWithRows(const std::string& rows, const std::string& around = "");

// Feeds the whole sheet (or chunks of `chunk` bytes) through a fast-cell parser into a transformer;
// the skip signal is shared unless `shareSkip` is false.
TransformOutput transform(const std::string& sheet, SheetTransformConfig cfg, bool shareSkip = true,
                          std::size_t chunk = 0);

// The sheetData element of a transform's output, for tests about rows and cells.
std::string sheetDataOf(const std::string& xml);

// <sheetData>{rows}</sheetData>
inline std::string sd(const std::string& rows) { return "<sheetData>" + rows + "</sheetData>"; }

} // namespace Corvalen::Testing
