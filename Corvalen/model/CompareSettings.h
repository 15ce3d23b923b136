#pragma once
// The Compare tool's settings and the engine options they map to.
#include "tools/compare/CompareOptions.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace Corvalen {

struct CompareSettings {
    bool sameNames = true;
    std::optional<std::string> sheetA;
    std::optional<std::string> sheetB;
    std::set<std::int64_t> keys; // column indices; empty: rows matched by position
    std::int64_t headerRows = 1;
    bool compareFormulas = false;
    bool ignoreCase = false;
    bool ignoreWhitespace = false;
    std::string tolerance = "0"; // as the user typed it
    std::string outputName = "Comparison";

    friend bool operator==(const CompareSettings&, const CompareSettings&) = default;
};

CompareOptions compareOptions(const CompareSettings& settings);

} // namespace Corvalen
