#pragma once

#include <optional>
#include <string>

namespace Corvalen {

// One note of an operation report.
struct ReportNote {
    enum class Severity {
        info,      // information only
        converted, // something was carried over in another form
        dropped,   // something was left out of the new files
        warning,   // the user should open the result and check
    };

    Severity severity = Severity::info;
    std::string file;                 // display name of the input the note is about
    std::optional<std::string> sheet; // absent for a note about the whole file
    std::string message;

    bool operator==(const ReportNote&) const = default;
};

} // namespace Corvalen
