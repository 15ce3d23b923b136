#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// One note of a report or preview: what was converted, left out or should be checked.
struct ReportNote {
    enum class Severity { info, converted, dropped, warning };

    Severity severity = Severity::info;
    std::string file;                 // display name of the input file
    std::optional<std::string> sheet; // absent for a note about the whole file; "" is a present name
    std::string message;

    friend bool operator==(const ReportNote&, const ReportNote&) = default;

    // Whether `notes` already holds a note equal to `note`.
    static bool isListed(const std::vector<ReportNote>& notes, const ReportNote& note);
};

// "info", "converted", "dropped" or "warning".
std::string_view rawValue(ReportNote::Severity severity);

// The severity of exactly one of the four lower-case raw values; anything else gives none.
std::optional<ReportNote::Severity> severityFromRawValue(std::string_view raw);

} // namespace Corvalen
