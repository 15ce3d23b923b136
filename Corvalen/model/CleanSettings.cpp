/*
 * Maps the Clean tool's settings field by field onto the engine's CleanOptions. Column sets go
 * through sortedColumns. A negative header count becomes 0. An empty date format falls back to the
 * default. The excluded sheet names become a subset against allSheetNames, the full set the caller
 * passes in.
 */
#include "model/CleanSettings.h"

#include "model/OptionRules.h"

#include <algorithm>

namespace Corvalen {

CleanOptions cleanOptions(const CleanSettings& settings, const std::set<std::string>& allSheetNames) {
    CleanOptions options;
    options.trimSpaces = settings.trim;
    options.collapseInnerSpaces = settings.collapse;
    options.textNumbersToNumbers = settings.textNumbers;
    options.decimalMark = settings.decimalMark;
    options.standardiseDates = settings.dates;
    options.longDigitsAsNumbers = settings.longDigits;
    // Only the empty text falls back; a format of blanks is passed on.
    options.dateFormat = settings.dateFormat.empty() ? "yyyy-mm-dd" : settings.dateFormat;
    options.dateOrder = settings.dateOrder;
    options.unmergeAndFill = settings.unmerge;
    options.fillDownColumns = sortedColumns(settings.fillDown);
    options.duplicateColumns = sortedColumns(settings.duplicateColumns);
    options.removeDuplicates = settings.duplicates;
    options.caseSensitiveDuplicates = settings.caseSensitive;
    options.removeEmptyRows = settings.emptyRows;
    options.removeEmptyColumns = settings.emptyColumns;
    // Clamped from below: -2 becomes 0, and 3 stays 3.
    options.headerRows = std::max<std::int64_t>(settings.headerRows, 0);
    // The subset is worked out from the exclusions together with every known sheet name.
    options.sheets = sheetSubset(settings.excludedSheets, allSheetNames);
    return options;
}

} // namespace Corvalen
