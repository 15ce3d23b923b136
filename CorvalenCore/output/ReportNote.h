#pragma once

#include "base/NoteSeverity.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// One note of a report or preview: what was converted, left out or should be checked.
struct ReportNote {
    using Severity = NoteSeverity;

    Severity severity = Severity::info;
    std::string file;                 // display name of the input file
    std::optional<std::string> sheet; // absent for a note about the whole file; "" is a present name
    std::string message;

    // All four fields equal; texts are equal when canonically equivalent (text that is not UTF-8
    // only when its bytes are the same).
    friend bool operator==(const ReportNote&, const ReportNote&);

    // Whether `notes` already holds a note equal to `note`.
    static bool isListed(const std::vector<ReportNote>& notes, const ReportNote& note);
};

} // namespace Corvalen
