#pragma once
// Spreadsheet column letters and the short summary of a choice of columns ("A-C, E, G-H").
#include <cstdint>
#include <string>
#include <vector>

namespace Corvalen {

// "A" for 1 (and for anything below 1), "AA" for 27.
std::string columnLetters(std::int64_t column);
// Each number once, ascending; runs of two or more as first "-" last; joined with ", ".
std::string columnSummary(std::vector<std::int64_t> columns);

} // namespace Corvalen
