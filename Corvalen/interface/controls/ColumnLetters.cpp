/*
 * Turns column numbers into letters through A1 and folds a set of numbers into a short ranged
 * text.
 */
#include "interface/controls/ColumnLetters.h"

#include "workbook/A1.h"

#include <algorithm>
#include <limits>

namespace Corvalen {

std::string columnLetters(std::int64_t column) {
    return A1::columnLetters(column);
}

std::string columnSummary(std::vector<std::int64_t> columns) {
    // Sorting and removing duplicates first makes every run adjacent: {5,1,2,3,2,7,8} becomes
    // 1,2,3,5,7,8, which is then written as "A-C, E, G-H".
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    std::string summary;
    for (std::size_t i = 0; i < columns.size();) {
        std::size_t last = i;
        // No +1 past the largest number.
        while (last + 1 < columns.size() && columns[last] != std::numeric_limits<std::int64_t>::max() &&
               columns[last + 1] == columns[last] + 1)
            ++last;
        if (!summary.empty()) summary += ", ";
        summary += columnLetters(columns[i]);
        // A lone number is written once; the end of the run is added only when the run has two or
        // more members.
        if (last > i) summary += "-" + columnLetters(columns[last]);
        i = last + 1;
    }
    return summary;
}

} // namespace Corvalen
