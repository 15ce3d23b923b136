#pragma once
// The Find and Replace tool's settings and the engine options they map to.
#include "tools/find/FindOptions.h"

#include <set>
#include <string>

namespace Corvalen {

struct FindSettings {
    std::string find;
    std::string replace;
    bool matchCase = false;
    bool wholeCell = false;
    bool regex = false;
    bool inValues = true;
    bool inFormulas = false;
    bool includeNumbers = false;
    bool changeNames = false;
    std::set<std::string> excludedSheets;

    friend bool operator==(const FindSettings&, const FindSettings&) = default;
};

FindOptions findOptions(const FindSettings& settings, const std::set<std::string>& allSheetNames);

} // namespace Corvalen
