/*
 * Holds the Clean tool's choices as the user set them, with their defaults. cleanOptions turns
 * them into what the engine takes, and the defaulted equality compares every field.
 */
#pragma once
// The Clean tool's settings and the engine options they map to.
#include "tools/clean/CleanOptions.h"

#include <cstdint>
#include <set>
#include <string>

namespace Corvalen {

struct CleanSettings {
    bool trim = true;
    bool collapse = true;
    bool textNumbers = false;
    bool longDigits = false;
    CleanOptions::DecimalMark decimalMark = CleanOptions::DecimalMark::automatic;
    bool dates = false;
    // cleanOptions replaces only an empty format with this default.
    std::string dateFormat = "yyyy-mm-dd";
    CleanOptions::DateOrder dateOrder = CleanOptions::DateOrder::automatic;
    bool unmerge = false;
    std::set<std::int64_t> fillDown;
    bool duplicates = false;
    std::set<std::int64_t> duplicateColumns; // empty: every column
    bool caseSensitive = false;
    bool emptyRows = false;
    bool emptyColumns = false;
    // May hold a negative value; cleanOptions clamps it to 0.
    std::int64_t headerRows = 1;
    // Names of sheets that the run leaves out.
    std::set<std::string> excludedSheets;

    friend bool operator==(const CleanSettings&, const CleanSettings&) = default;
};

CleanOptions cleanOptions(const CleanSettings& settings, const std::set<std::string>& allSheetNames);

} // namespace Corvalen
