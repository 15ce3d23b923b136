#pragma once
// The few fixed ways in which what the user typed is repaired before it reaches the engine.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// True when nothing is left of the name once spaces, tabs and the other space separators are
// removed from both ends. Line breaks are not removed, so a name made of one is not blank.
bool isBlankName(std::string_view name);

// The name exactly as typed, or the fallback when it is blank.
std::string nameOrFallback(const std::string& name, const std::string& fallback);

// None when nothing is excluded (every sheet); otherwise every name of `allSheets` not excluded.
std::optional<std::set<std::string>> sheetSubset(const std::set<std::string>& excluded,
                                                 const std::set<std::string>& allSheets);

// Column indices in ascending order.
std::vector<std::int64_t> sortedColumns(const std::set<std::int64_t>& columns);

// How much of the text's ends a tolerance reading trims: the options take every space separator
// and tab; the run blocker only spaces and tabs.
enum class ToleranceTrim : std::uint8_t { blanks, spacesAndTabs };

// The tolerance the user typed: commas become dots, the ends are trimmed, and the whole rest must
// be one decimal number (an exponent is allowed) independent of the region. None when it is not
// a number, or is negative, infinite or not a number.
std::optional<double> readTolerance(std::string_view text, ToleranceTrim trim = ToleranceTrim::blanks);

} // namespace Corvalen
