#pragma once
// The Clean tool: its options, the previewed changes, and the preview and run entry points.
#include "output/OperationReport.h"
#include "output/ReportNote.h"
#include "output/RunControl.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

struct CleanOptions {
    // Order of day and month in date text; `automatic` decides per column from the dates found.
    enum class DateOrder : std::uint8_t { automatic, dayFirst, monthFirst };
    // Decimal mark of number text; `automatic` decides per column.
    enum class DecimalMark : std::uint8_t { automatic, dot, comma };

    bool trimSpaces = true;
    bool collapseInnerSpaces = true; // only together with trimSpaces
    bool textNumbersToNumbers = false;
    DecimalMark decimalMark = DecimalMark::automatic;
    bool standardiseDates = false;
    std::string dateFormat = "yyyy-mm-dd";
    DateOrder dateOrder = DateOrder::automatic;
    bool unmergeAndFill = false;
    std::vector<std::int64_t> fillDownColumns; // 1-based
    bool removeDuplicates = false;
    std::vector<std::int64_t> duplicateColumns; // 1-based; empty compares every column
    bool caseSensitiveDuplicates = false;
    bool removeEmptyRows = false;
    bool removeEmptyColumns = false;
    bool longDigitsAsNumbers = false;
    std::int64_t headerRows = 1;
    std::optional<std::set<std::string>> sheets; // absent: every worksheet

    friend bool operator==(const CleanOptions&, const CleanOptions&) = default;
};

inline constexpr std::array<CleanOptions::DateOrder, 3> allCleanDateOrders = {
    CleanOptions::DateOrder::automatic, CleanOptions::DateOrder::dayFirst, CleanOptions::DateOrder::monthFirst};
inline constexpr std::array<CleanOptions::DecimalMark, 3> allCleanDecimalMarks = {
    CleanOptions::DecimalMark::automatic, CleanOptions::DecimalMark::dot, CleanOptions::DecimalMark::comma};

// "auto", "dayFirst", "monthFirst".
std::string_view rawValue(CleanOptions::DateOrder order);
std::optional<CleanOptions::DateOrder> cleanDateOrderFromRawValue(std::string_view raw);
// "auto", "dot", "comma".
std::string_view rawValue(CleanOptions::DecimalMark mark);
std::optional<CleanOptions::DecimalMark> cleanDecimalMarkFromRawValue(std::string_view raw);

// One previewed change. `cell` is an address such as "B7", "rows" for the summary of removed
// empty rows, or "row 12" for a duplicate row; `kind` is "trim", "number", "date", "fill",
// "empty rows" or "duplicate".
struct CleanChange {
    std::string file;
    std::string sheet;
    std::string cell;
    std::string kind;
    std::string before;
    std::string after;
    friend bool operator==(const CleanChange&, const CleanChange&) = default;
};

using CleanCounts = std::map<std::string, std::int64_t>;

// The counts of one analysed sheet.
struct CleanSheetCounts {
    std::string file;
    std::string sheet;
    CleanCounts counts;
    friend bool operator==(const CleanSheetCounts&, const CleanSheetCounts&) = default;
};

struct CleanPreview {
    std::vector<CleanChange> changes; // at most previewChangeLimit
    CleanCounts counts;               // every sheet's counts, plus "rowsRemoved"
    std::vector<ReportNote> notes;
    std::vector<CleanSheetCounts> perSheet;
    std::optional<std::int64_t> sampledRows; // present when some sheet was cut at the row limit
    friend bool operator==(const CleanPreview&, const CleanPreview&) = default;
};

inline constexpr std::size_t cleanPreviewChangeLimit = 200;

// What cleaning the inputs would change, read up to `rowsPerSheet` rows per sheet. Never throws:
// unreadable files and sheets become notes; a cancellation returns what was gathered so far.
// Only `control.isCancelled` is used.
CleanPreview previewClean(const std::vector<std::filesystem::path>& inputs, const CleanOptions& options,
                          std::int64_t rowsPerSheet, const RunControl& control);

// Writes a cleaned copy of every input that changes into `outputFolder` as "<name> (cleaned).xlsx"
// (or .xlsm). Throws CorvalenError; a failed or cancelled run leaves no output behind.
OperationReport cleanWorkbooks(const std::vector<std::filesystem::path>& inputs,
                               const std::filesystem::path& outputFolder, const CleanOptions& options,
                               const RunControl& control);

} // namespace Corvalen
