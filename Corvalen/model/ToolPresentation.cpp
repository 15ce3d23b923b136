/*
 * Holds each tool's four display texts in one table, together with the privacy note shown beside
 * them.
 */
#include "model/ToolPresentation.h"

#include <array>

namespace Corvalen {

namespace {

// In the order of `Tool`.
constexpr std::array<ToolPresentation, 6> presentations = {{
    {"Merge", "square.stack.3d.up",
     "Combine many workbooks into one workbook, or stack their rows into one sheet.", "Merge"},
    {"Split", "rectangle.split.3x1",
     "Split a workbook into one file per sheet, per value in a column, or every N rows.", "Split"},
    {"Compare", "arrow.left.arrow.right", "See every changed, added and removed cell between two workbooks.",
     "Compare"},
    {"Clean", "wand.and.sparkles",
     "Trim spaces, fix numbers and dates, remove duplicates and empty rows in many files.", "Clean"},
    {"Find and Replace", "magnifyingglass", "Find and replace text, with regular expressions, across many workbooks.",
     "Replace"},
    {"Convert", "tablecells", "Turn CSV, TSV and text files into XLSX, or XLSX sheets into CSV.", "Convert"},
}};

} // namespace

// Indexes the table by the enum's underlying value, so the table must follow Tool's declaration
// order. at() throws std::out_of_range for a value past the six entries.
const ToolPresentation& presentation(Tool tool) { return presentations.at(static_cast<std::size_t>(tool)); }

// Returns a string literal, so the view stays valid for the whole program.
std::string_view privacyNote() {
    return "Your files never leave this computer. Corvalen never goes online.";
}

} // namespace Corvalen
